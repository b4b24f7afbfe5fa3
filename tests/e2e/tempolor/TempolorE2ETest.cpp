// tempolor-cli against metronome-sim, as separate processes, over a
// private JACK server (JACK_DEFAULT_SERVER, set by ctest).
#include "tempolor/protocol/tests/TestFiles.h"
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/tests/SmfWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace tempolor;
using namespace tempolor::tempomap;

namespace {

// Reads a variable set for the test run, such as the paths of tempolor-cli and metronome-sim; an
// unset one gives an empty string.
QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// code -1 stands for a program that did not start, crashed or was killed; ms is the wall time from
// start to end, which the time-out tests check.
struct Result {
    int code = -1;
    QString out, err;
    qint64 ms = 0;
};

// Runs tempolor-cli with args and collects its exit code, both outputs and its run time. A program
// that does not start within 5 s gives a default Result with code -1. One that outlives timeoutMs
// is killed, so its exit is not normal and code becomes -1.
Result cli(const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(env("TEMPOLOR_CLI"), args);
    if (!p.waitForStarted(5000))
        return {};
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    Result r;
    // exitCode only has meaning after a normal exit.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    r.ms = t.elapsed();
    return r;
}

// One simulator for the length of a test, stopped however the test ends.
class Sim {
public:
    // Starts metronome-sim on the JACK API and reads its standard output for at most 10 s until it
    // prints "ready". If it never does, its standard error is kept for startError, so START_SIM
    // can say why.
    explicit Sim(const QStringList& args)
    {
        m_p.setProgram(env("METRONOME_SIM"));
        m_p.setArguments(QStringList{"--api", "jack"} + args);
        m_p.start();
        ready = m_p.waitForStarted(5000);
        QElapsedTimer t;
        t.start();
        while (ready && !m_out.contains("ready") && t.elapsed() < 10000) {
            m_p.waitForReadyRead(100);
            m_out += QString::fromLocal8Bit(m_p.readAllStandardOutput());
            // Without this, a simulator that exits before "ready" would keep the loop waiting out
            // the full 10 s.
            if (m_p.state() == QProcess::NotRunning)
                break;
        }
        ready = ready && m_out.contains("ready");
        if (!ready)
            m_err = QString::fromLocal8Bit(m_p.readAllStandardError());
    }
    // Running stop here ends the simulator and waits for its ports to leave even when an assertion
    // returns early.
    ~Sim() { stop(); }
    // Ends the simulator and waits, at most 10 s, until its ports have left
    // the JACK graph, so that the next test never finds a leaving one.
    QString stop()
    {
        // A second call, as from the destructor after a test's own stop, finds the process ended
        // and only appends any standard error left.
        if (m_p.state() != QProcess::NotRunning) {
            m_p.terminate();
            if (!m_p.waitForFinished(5000)) {
                m_p.kill();
                m_p.waitForFinished(2000);
            }
            QElapsedTimer gone;
            gone.start();
            // Each round runs tempolor-cli ports as a separate process, which paces the loop; it
            // ends when the device's port name is no longer listed or after 10 s.
            while (cli({"ports"}).out.contains(QStringLiteral("VireloscanHD")) && gone.elapsed() < 10000) {
            }
        }
        // The returned text holds everything the simulator wrote to standard error, which tests
        // search for its fault and store messages.
        m_err += QString::fromLocal8Bit(m_p.readAllStandardError());
        return m_err;
    }
    bool ready = false;
    QString startError() const { return m_err; }

private:
    QProcess m_p;
    QString m_out, m_err;
};

// A file that cannot be opened gives an empty vector, which compares unequal to any non-empty
// content.
std::vector<uint8_t> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// A backup file of n items over the slots.
QString makeBackup(const QTemporaryDir& dir, const char* name, size_t items)
{
    // Item i goes to slot i % 9. With 700 items, 700 = 9 × 77 + 7, so slots 1 to 7 get 78 items
    // each and slots 8 and 9 get 77; FetchOfTheDeviceTempoMaps checks slot 1's 78.
    std::array<TempoSlot, 9> rows;
    for (size_t i = 0; i < items; ++i) {
        auto list = rows[i % 9].items();
        // The arguments vary with i, so neighbouring items differ: the first runs 1 to 15, the
        // third 1 to 200 and the last counts up from 4000.
        list.push_back(TempoMapItem::make(static_cast<unsigned>(1 + i % 15), 2, static_cast<unsigned>(1 + i % 200),
                                          static_cast<uint16_t>(4000 + i)));
        rows[i % 9].setItems(list);
    }
    for (int i = 0; i < 9; ++i) {
        rows[i].setNameText(QStringLiteral("Song %1").arg(i + 1));
        // Odd indexes get 0x80 and every slot gets i % 4. Slot 1 (i = 0) gets neither, which is
        // why it prints loop=0 count-in=0.
        rows[i].setFlags((i % 2 ? 0x80 : 0) | (i % 4));
    }
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[i];
    TempoMapImage image;
    image.encode(p);
    const QString path = dir.filePath(QString::fromLatin1(name));
    // EXPECT is used because an ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(image.saveToFile(path));
    return path;
}

// The ASSERT inside returns from the calling function, so the macro only fits a test body or a
// void function; the Sim lives until the end of that scope.
#define START_SIM(var, ...)                                                                                            \
    Sim var(QStringList{__VA_ARGS__});                                                                                 \
    ASSERT_TRUE(var.ready) << "metronome-sim did not start: " << var.startError().toStdString()

} // namespace

TEST(Device, HandshakeAndVersions)
{
    START_SIM(sim, "--hardware", "2.00.01", "--firmware", "1.02.07");
    const Result r = cli({"info"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("hardware: 2.00.01\nfirmware: 1.02.07\nmode: normal\n"));
    const Result ports = cli({"ports"});
    EXPECT_EQ(ports.code, 0);
    // Either an input line naming the device or any line ending with its name is accepted.
    EXPECT_TRUE(ports.out.contains(QStringLiteral("in 0: VireloscanHD")) ||
                ports.out.contains(QStringLiteral(": VireloscanHD\n")))
        << ports.out.toStdString();
}

TEST(Device, FetchOfTheDeviceTempoMaps)
{
    QTemporaryDir dir;
    const QString stored = makeBackup(dir, "stored.tpl", 700); // 3 pages
    START_SIM(sim, "--tempo-maps", stored);
    const QString fetched = dir.filePath("fetched.tpl");
    const Result r = cli({"fetch", fetched});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The fetched image must equal the simulator's stored file byte for byte.
    EXPECT_EQ(readAll(fetched), readAll(stored));
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("slot 1: items=78 loop=0 count-in=0 name=Song 1\n")))
        << r.out.toStdString();
}

TEST(Device, SyncOfAFullImageWithOnePageRefused)
{
    QTemporaryDir dir;
    const QString file = makeBackup(dir, "full.tpl", 1024); // 4096 bytes of items, 5 pages
    const QString store = dir.filePath("device.tpl");
    START_SIM(sim, "--fault", "nack-page=2", "--store-out", store);
    const Result r = cli({"sync", file});
    // Stopping first gathers the simulator's whole log, which must hold the refused-page message.
    const QString simLog = sim.stop();
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << simLog.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Tempo Map transfer successful\n"));
    // Five pages plus the one sent again after the refusal give 6 pages sent.
    EXPECT_TRUE(r.err.contains(QStringLiteral("6 pages sent"))) << r.err.toStdString();
    EXPECT_TRUE(simLog.contains(QStringLiteral("page 2 refused (fault)"))) << simLog.toStdString();
    // After the resend, the stored image is still identical to the file.
    EXPECT_EQ(readAll(store), readAll(file));
}

TEST(Device, FirmwareSentAndAcknowledged)
{
    QTemporaryDir dir;
    const QString fw = dir.filePath("update.bin");
    const auto bytes = firmwareFile(3 * 1024, 42);
    ASSERT_TRUE(writeFile(fw, bytes));
    const QString flash = dir.filePath("flash.img");
    START_SIM(sim, "--boot", "--store-out", flash);
    const Result info = cli({"info"});
    EXPECT_TRUE(info.out.contains(QStringLiteral("mode: boot")));
    const Result r = cli({"firmware", fw});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("TPL firmware update successful\n"));
    // The stored flash image is the file without its first 16 bytes.
    EXPECT_EQ(readAll(flash), std::vector<uint8_t>(bytes.begin() + 16, bytes.end()));

    // A file that is not a firmware file is refused before any transfer.
    const QString bad = dir.filePath("update.BIN");
    // Same bytes under an upper-case extension, so only the name differs from the accepted file,
    // and the refusal comes before any transfer.
    ASSERT_TRUE(writeFile(bad, bytes));
    const Result refused = cli({"firmware", bad});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The file is not a TPL firmware update")));
}

TEST(Device, SilentDeviceTimesOut)
{
    QTemporaryDir dir;
    const QString file = makeBackup(dir, "maps.tpl", 400); // 2 pages
    START_SIM(sim, "--fault", "silent-page=0");
    const Result r = cli({"sync", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("TPL transfer timed out"))) << r.err.toStdString();
    EXPECT_GE(r.ms, 2000); // the program's 2-second page time-out
}

// Runs tempolor-cli with its temporary files in `folder`.
Result cliWithTemporaryFolder(const QString& folder, const QStringList& args)
{
    // TMPDIR is changed in this process so the child inherits it, then restored. An earlier value
    // that was empty, or unset, ends up unset.
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", folder.toLocal8Bit());
    const Result r = cli(args);
    if (before.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
    return r;
}

// The tempo-map temporary file cannot be created (a folder that refuses new
// files even to root, as a read-only one refuses a user): the reason is
// told and nothing is sent; the metronome keeps the maps it had.
TEST(Device, SyncWhoseTemporaryFileCannotBeWrittenSendsNothing)
{
    QTemporaryDir dir;
    const QString earlier = makeBackup(dir, "earlier.tpl", 20);
    const QString file = makeBackup(dir, "maps.tpl", 400);
    const QString store = dir.filePath("device.tpl");
    START_SIM(sim, "--tempo-maps", earlier, "--store-out", store);
    const Result r = cliWithTemporaryFolder(QStringLiteral("/sys"), {"sync", file});
    const QString simLog = sim.stop();
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot write the temporary file: Permission denied")))
        << r.err.toStdString();
    // The simulator received no page, so the failure came before any transfer.
    EXPECT_TRUE(simLog.contains(QStringLiteral("pages received 0,"))) << simLog.toStdString();
    EXPECT_FALSE(QFile::exists(store)) << "the metronome's maps were replaced";
}

// The metronome goes silent after the first page of a sync, as one
// unplugged: the time-out is told, the metronome's maps are not replaced and
// the temporary file is gone.
TEST(Device, MetronomeGoneInTheMiddleOfASync)
{
    QTemporaryDir dir;
    QTemporaryDir temporaries;
    const QString earlier = makeBackup(dir, "earlier.tpl", 20);
    const QString file = makeBackup(dir, "maps.tpl", 700); // 3 pages
    const QString store = dir.filePath("device.tpl");
    START_SIM(sim, "--tempo-maps", earlier, "--store-out", store, "--fault", "silent-page=1");
    const Result r = cliWithTemporaryFolder(temporaries.path(), {"sync", file});
    const QString simLog = sim.stop();
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("TPL transfer timed out"))) << r.err.toStdString();
    // Page 0 was taken before the silence, so the time-out comes in the middle of the sync.
    EXPECT_TRUE(simLog.contains(QStringLiteral("page 0 accepted"))) << simLog.toStdString();
    EXPECT_FALSE(QFile::exists(store)) << "the metronome's maps were replaced";
    // Hidden entries are counted too, so any temporary file left behind fails the check.
    EXPECT_TRUE(QDir(temporaries.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "a temporary file was left";
}

TEST(Device, NoDeviceAndAMuteDevice)
{
    // Run before any simulator exists: with no device the exit code is 2, and a device that does
    // not answer also gives 2.
    const Result none = cli({"info"});
    EXPECT_EQ(none.code, 2) << none.out.toStdString();
    EXPECT_TRUE(none.err.contains(QStringLiteral("no device")));
    START_SIM(sim, "--fault", "silent");
    const Result mute = cli({"info"});
    EXPECT_EQ(mute.code, 2);
    EXPECT_TRUE(mute.err.contains(QStringLiteral("do not answer"))) << mute.err.toStdString();
}

TEST(Device, ClearErasesTheStoredMaps)
{
    QTemporaryDir dir;
    const QString stored = makeBackup(dir, "stored.tpl", 20);
    START_SIM(sim, "--tempo-maps", stored);
    // "clear" has no answer of its own: the tool confirms it with a version
    // round trip before it closes its ports (closing drops what the MIDI
    // system has not delivered yet; under load the command used to be lost).
    const Result cleared = cli({"clear"});
    ASSERT_EQ(cleared.code, 0) << cleared.err.toStdString();
    // A fetch after clear fails with exit code 1 because the device holds no maps.
    const Result r = cli({"fetch", dir.filePath("after.tpl")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("holds no tempo maps"))) << r.err.toStdString();
    // stop returns the simulator's log, which must record the clear.
    EXPECT_TRUE(sim.stop().contains(QStringLiteral("tempo maps cleared")));
}

TEST(Files, ImportPrintsItems)
{
    QTemporaryDir dir;
    const QString mid = dir.filePath("song.mid");
    // Track times are deltas at 480 ticks a quarter. A 4/4 bar is 1920 ticks, so the 3/4 signature
    // 15360 ticks in ends 8 bars of 4/4. The 11520 ticks after it are 8 bars of 3/4 at 1440 each.
    // 500000 µs a quarter is 120 BPM.
    ASSERT_TRUE(smf::save(
        mid, smf::file(1, 480, {smf::Track().tempo(0, 500000).timeSig(0, 4, 2).timeSig(15360, 3, 2).end(11520)})));
    const Result r = cli({"import", mid});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral("42 08 E0 2E  8 bars of 4/4 at 120.00 BPM\n32 08 E0 2E  8 bars of 3/4 at 120.00 BPM\n"));
}

TEST(Files, ImportPlotsThePictureAsPngAndSvg)
{
    QTemporaryDir dir;
    const QString mid = dir.filePath("Ballad.mid");
    // As deltas: 8 bars of 4/4 at 120 BPM, then a tempo of 600000 µs (100 BPM), one 4/4 bar, one
    // 7/8 bar of 1680 ticks and four 4/4 bars. That makes 14 bars, as the summary line says.
    ASSERT_TRUE(smf::save(mid, smf::file(1, 480,
                                         {smf::Track()
                                              .tempo(0, 500000)
                                              .timeSig(0, 4, 2)
                                              .tempo(8 * 1920, 600000)
                                              .timeSig(1920, 7, 3)
                                              .timeSig(1680, 4, 2)
                                              .end(4 * 1920)})));
    const QString png = dir.filePath("ballad.png");
    Result r = cli({"import", mid, "--plot", png, "--size", "640x300", "--count-in", "2", "--loop"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The summary goes to standard error; standard output keeps one line per item.
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 4) << "standard output stays one item a line";
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("Ballad.mid: 1 tempo change, 2 time-signature changes, 14 bars, 100\u2013120 BPM")))
        << r.err.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(640, 300));

    const QString svg = dir.filePath("ballad.svg");
    r = cli({"import", mid, "--plot", svg, "--size", "1000x420"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.attributes().value("width"), QStringLiteral("1000"));
    EXPECT_EQ(xml.attributes().value("height"), QStringLiteral("420"));
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // Without --size: 800x360.
    r = cli({"import", mid, "--plot", png});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_TRUE(image.load(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(800, 360));

    // Refused, with one line saying why and no file left behind.
    const struct {
        QStringList args;
        const char* why;
    } refused[] = {
        {{"--plot", dir.filePath("x.gif")}, ".png or .svg"},
        {{"--plot", dir.filePath("x.png"), "--size", "20x10"}, "80x60"},
        {{"--plot", dir.filePath("x.png"), "--size", "wide"}, "WIDTHxHEIGHT"},
        {{"--plot", dir.filePath("x.png"), "--count-in", "9"}, "0 to 8"},
        {{"--size", "640x300"}, "go with --plot"},
        {{"--plot", dir.filePath("no/such/folder/x.png")}, "cannot write"},
    };
    // Each case must fail with exit code 1, exactly one line on standard error naming the reason,
    // and nothing on standard output.
    for (const auto& c : refused) {
        r = cli(QStringList{"import", mid} + c.args);
        EXPECT_EQ(r.code, 1) << c.why;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.why))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // None of the refused cases may leave x.png behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}

TEST(Files, ImportRefusesFilesWithoutTempoMap)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    Result r = cli({"import", text});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1);
    const QString smpte = dir.filePath("smpte.mid");
    // A division with its top bit set marks SMPTE time-code timing in the Standard MIDI File
    // format, which import refuses.
    ASSERT_TRUE(smf::save(smpte, smf::file(0, 0xE728, {smf::Track().tempo(0, 500000).end(100)})));
    r = cli({"import", smpte});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("time-code"))) << r.err.toStdString();
}

TEST(Files, BackupMakeAndInfo)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mid");
    const QString b = dir.filePath("b.mid");
    ASSERT_TRUE(smf::save(a, smf::file(0, 480, {smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(600 * 1920)})));
    ASSERT_TRUE(smf::save(b, smf::file(0, 96, {smf::Track().timeSig(0, 6, 3).end(10 * 288)})));
    const QString out = dir.filePath("set.tpl");
    // Slot 2 takes a name, loop and count-in; slot 9 gives only the file.
    Result r = cli({"backup-make", out, "--slot", "2=" + a + ",name=A rather long name here,loop=1,count-in=3",
                    "--slot", "9=" + b});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = cli({"backup-info", out});
    ASSERT_EQ(r.code, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("slot 1: items=0 loop=0 count-in=0 name="));
    // The name is cut to its first 16 characters.
    EXPECT_EQ(lines[1], QStringLiteral("slot 2: items=3 loop=1 count-in=3 name=A rather long na"));
    // b.mid has 96 ticks a quarter, so a 6/8 bar is 288 ticks and it holds 10 bars in one item.
    // The name comes from the file name.
    EXPECT_EQ(lines[8], QStringLiteral("slot 9: items=1 loop=0 count-in=0 name=b"));
    // With no --slot at all, backup-make fails and writes no file.
    r = cli({"backup-make", dir.filePath("none.tpl")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.tpl")));
}

// Run with TEMPOLOR_MIDI_API=jack and a JACK server name nobody uses: no
// MIDI system at all.
TEST(NoMidiSystem, SaidOnceWithoutTheLibrarysOwnMessages)
{
    for (const QStringList& args : {QStringList{"ports"}, QStringList{"info"}}) {
        const Result r = cli(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        // The exact text allows a single line and no messages of the MIDI library's own.
        EXPECT_EQ(r.err,
                  QStringLiteral("tempolor-cli: no device: no MIDI system is available: the ALSA sequencer was not "
                                 "tried (TEMPOLOR_MIDI_API=jack); no JACK server is running\n"))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
