// tempolor-cli: Tempolor's tempo maps, backups and device protocol from
// the command line. Exit codes: 0 success, 1 the operation failed or the
// input is invalid (one line on standard error says why), 2 no device.
#include "base/ProgramHelp.h"
#include "base/WorkerThread.h"
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/TempoMapImport.h"
#include "tempolor/tempomap/TempoMapSummary.h"
#include "tempolor/ui/TempoMapPainter.h"
#include "tools/tempolor-cli/DeviceSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <string_view>

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;

namespace {

// connectDevice uses -1 for "connected", a value outside these codes, so its callers treat rc >= 0
// as an exit code to return.
constexpr int kOk = 0, kFailed = 1, kNoDevice = 2;

// Writes one line on standard error, prefixed by the tool name, and yields kFailed, so a command
// can end with return fail(...).
int fail(const QString& why)
{
    std::fprintf(stderr, "tempolor-cli: %s\n", why.toLocal8Bit().constData());
    return kFailed;
}

void out(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
}

// The usage lines come from the program's help source.
int usage(const char* why = "missing or bad arguments")
{
    return base::usageError(why);
}

// The TempoSlot elements convert to their TempoSlotModel base; the pointers refer into rows, so
// rows must outlive them.
std::array<TempoSlotModel*, 9> pointers(std::array<TempoSlot, 9>& rows)
{
    std::array<TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[i];
    return p;
}
std::array<const TempoSlotModel*, 9> constPointers(const std::array<TempoSlot, 9>& rows)
{
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[i];
    return p;
}

// Slots are printed numbered 1 to 9, while rows is indexed from 0.
void printSlots(const std::array<TempoSlot, 9>& rows)
{
    for (int i = 0; i < 9; ++i)
        out(QStringLiteral("slot %1: items=%2 loop=%3 count-in=%4 name=%5")
                .arg(i + 1)
                .arg(rows[i].items().size())
                .arg(rows[i].loop() ? 1 : 0)
                .arg(rows[i].countIn())
                .arg(rows[i].nameText()));
}

// The options of import after the file name.
struct PlotOptions {
    QString path; // empty: no picture
    // The picture size in pixels when --size is not given.
    QSize size{800, 360};
    // Bars of count-in; takePlotOptions keeps it between 0 and 8.
    int countIn = 0;
    bool loop = false;
};

// Reads --plot, --size, --count-in and --loop; false with *why on a bad
// one (*unknown when it is no option of import at all).
bool takePlotOptions(QStringList& args, PlotOptions& options, QString* why, bool* unknown)
{
    // Arguments that are not options are kept here in order and replace args at the end, so only
    // the file name is left for cmdImport.
    QStringList rest;
    bool sized = false, counted = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but comes last fails hasValue, falls through to the "--"
        // branch and is reported as unknown.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--loop")) {
            options.loop = true;
        } else if (a == QLatin1String("--plot") && hasValue) {
            options.path = args[++i];
        } else if (a == QLatin1String("--size") && hasValue) {
            // For example, "1024x480" gives 1024 by 480. "1024" or "1024x480x2" leaves okW false
            // and fails, and so does a half that is not a number.
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            bool okW = false, okH = false;
            if (wh.size() == 2)
                options.size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
            if (!okW || !okH) {
                *why = QStringLiteral("--size %1: give the picture's size as WIDTHxHEIGHT in pixels").arg(args[i]);
                return false;
            }
            sized = true;
        } else if (a == QLatin1String("--count-in") && hasValue) {
            bool ok = false;
            options.countIn = args[++i].toInt(&ok);
            if (!ok || options.countIn < 0 || options.countIn > 8) {
                *why = QStringLiteral("--count-in %1: the count-in is 0 to 8 bars").arg(args[i]);
                return false;
            }
            counted = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("%1: unknown option, or its value is missing").arg(a);
            *unknown = true;
            return false;
        } else {
            rest << a;
        }
    }
    // This is checked after the loop, so the options may stand before or after --plot.
    if (options.path.isEmpty() && (sized || counted || options.loop)) {
        *why = QStringLiteral("--size, --count-in and --loop go with --plot");
        return false;
    }
    args = rest;
    return true;
}

int cmdImport(QStringList args)
{
    PlotOptions plot;
    QString why;
    bool unknown = false;
    if (!takePlotOptions(args, plot, &why, &unknown))
        return unknown ? usage(why.toLocal8Bit().constData()) : fail(why);
    if (args.size() != 1)
        return usage();
    std::vector<TempoMapItem> items;
    QString reason;
    // The file type is checked first, so a file that is not MIDI gets its own message rather than
    // importMidiFile's reason.
    if (!tempomap::isMidiFile(args[0]))
        return fail(QStringLiteral("%1: not a Standard MIDI File").arg(args[0]));
    if (!tempomap::importMidiFile(args[0], items, &reason))
        return fail(QStringLiteral("%1: no tempo map: %2").arg(args[0], reason));
    // The picture is written before any item is printed, so a failed drawing leaves standard
    // output empty.
    if (!plot.path.isEmpty()) {
        TempoMapPlotInput input;
        input.items = items;
        input.countIn = plot.countIn;
        input.loop = plot.loop;
        input.title = QFileInfo(args[0]).completeBaseName().toStdString();
        if (!ui::saveTempoMapPicture(input, plot.size, plot.path, &why))
            return fail(why);
    }
    QString text;
    for (const TempoMapItem& item : items)
        text += item.hex() + QStringLiteral("  ") + item.readable() + QLatin1Char('\n');
    // The items are written in one piece and flushed before the summary goes to standard error,
    // which keeps the two in order on a shared terminal.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    // Beside the items, not among them: standard output stays one item a line.
    std::fprintf(stderr, "%s: %s\n", QFileInfo(args[0]).fileName().toLocal8Bit().constData(),
                 summaryText(summarize(items)).toLocal8Bit().constData());
    return kOk;
}

int cmdBackupInfo(const QStringList& args)
{
    if (args.size() != 1)
        return usage();
    TempoMapImage image;
    // loadFromFile returns nothing here; whether the file was a backup is judged only by
    // hasData().
    image.loadFromFile(args[0]);
    if (!image.hasData())
        return fail(QStringLiteral("%1: not a tempo-map backup file").arg(args[0]));
    std::array<TempoSlot, 9> rows;
    image.applyToSlots(pointers(rows));
    printSlots(rows);
    return kOk;
}

int cmdBackupMake(const QStringList& args)
{
    if (args.isEmpty())
        return usage();
    const QString target = args[0];
    std::array<TempoSlot, 9> rows;
    // Every argument after the target must come as a "--slot VALUE" pair; anything else is a usage
    // error.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--slot") || i + 1 >= args.size())
            return usage();
        const QString slotArgument = args[++i];
        const int eq = slotArgument.indexOf(QLatin1Char('='));
        bool okSlot = false;
        // eq > 0 requires a slot number before "=". For example, "3=song.mid,loop=1" gives slot 3,
        // the file song.mid and the option loop=1. With no "=" (eq is -1) or with "=" first,
        // okSlot stays false.
        const int slot = eq > 0 ? slotArgument.left(eq).toInt(&okSlot) : 0;
        if (!okSlot || slot < 1 || slot > 9)
            return fail(QStringLiteral("--slot %1: the slot is a number from 1 to 9").arg(slotArgument));
        // Splitting always yields at least one part, so parts[0] exists, though it may be empty.
        const QStringList parts = slotArgument.mid(eq + 1).split(QLatin1Char(','));
        TempoSlot& row = rows[slot - 1];
        QString reason;
        if (!tempomap::importMidiFile(parts[0], row, &reason))
            return fail(QStringLiteral("%1: no tempo map: %2")
                            .arg(parts[0], reason.isEmpty() ? QStringLiteral("not a MIDI file") : reason));
        // The file's base name is the default name; a later name= option replaces it.
        row.setNameText(QFileInfo(parts[0]).completeBaseName());
        for (int k = 1; k < parts.size(); ++k) {
            // section(..., 1) keeps everything after the first "=", so a name may itself contain
            // "="; a part with no "=" gets an empty value, which toInt rejects for loop and
            // count-in.
            const QString key = parts[k].section(QLatin1Char('='), 0, 0);
            const QString value = parts[k].section(QLatin1Char('='), 1);
            bool ok = true;
            if (key == QLatin1String("name"))
                row.setNameText(value);
            else if (key == QLatin1String("loop"))
                row.setLoop(value.toInt(&ok) != 0);
            else if (key == QLatin1String("count-in")) {
                const int c = value.toInt(&ok);
                ok = ok && c >= 0 && c <= 8;
                // The count is stored before the range result is acted on; a value outside 0 to 8
                // still makes the command fail just below.
                row.setCountIn(c);
            } else
                ok = false;
            if (!ok)
                return fail(QStringLiteral("--slot %1: bad option %2").arg(slotArgument, parts[k]));
        }
    }
    TempoMapImage image;
    // Slots never named in a --slot stay default; if none holds a tempo map, the image has no data
    // and no file is written.
    image.encode(constPointers(rows));
    if (!image.hasData())
        return fail(QStringLiteral("no slot holds a tempo map: nothing written"));
    if (QString reason; !image.saveToFile(target, &reason))
        return fail(QStringLiteral("%1: cannot write: %2").arg(target, reason));
    printSlots(rows);
    return kOk;
}

// One line saying which MIDI systems were tried; exit code 2 (no device).
int noMidiSystem()
{
    std::fprintf(stderr, "tempolor-cli: no device: %s\n", midi::unavailableReason().c_str());
    return kNoDevice;
}

int cmdPorts()
{
    CountingMIDIComms comms;
    // No transport, or an API named "none", means no MIDI system; listing ports opens no device.
    if (!comms.hasTransport() || comms.apiName() == "none")
        return noMidiSystem();
    QStringList ins, outs;
    comms.listInputs(ins);
    comms.listOutputs(outs);
    out(QStringLiteral("api: %1").arg(QString::fromStdString(comms.apiName())));
    for (int i = 0; i < ins.size(); ++i)
        out(QStringLiteral("in %1: %2").arg(i).arg(ins[i]));
    for (int i = 0; i < outs.size(); ++i)
        out(QStringLiteral("out %1: %2").arg(i).arg(outs[i]));
    return kOk;
}

// Opens the device and runs the handshake; returns an exit code or -1.
int connectDevice(DeviceSession& s)
{
    // The API name is checked before open(), so a missing MIDI system is reported apart from
    // missing ports.
    if (s.comms()->apiName() == "none")
        return noMidiSystem();
    if (!s.open()) {
        std::fprintf(stderr, "tempolor-cli: no device: no MIDI ports named %s (MIDI system: %s)\n", kDevicePortName,
                     s.comms()->apiName().c_str());
        return kNoDevice;
    }
    if (!s.handshake()) {
        std::fprintf(stderr, "tempolor-cli: no device: the ports named %s do not answer\n", kDevicePortName);
        return kNoDevice;
    }
    // -1 means the ports are open and the handshake is complete; any value of 0 or more is an exit
    // code for the caller.
    return -1;
}

int cmdInfo()
{
    DeviceSession s;
    if (int rc = connectDevice(s); rc >= 0)
        return rc;
    out(QStringLiteral("hardware: %1").arg(s.hardware));
    out(QStringLiteral("firmware: %1").arg(s.firmware));
    // After a successful handshake bootMode is 0 or 1, because handshake waits for bootMode >= 0.
    out(QStringLiteral("mode: %1").arg(s.bootMode ? QStringLiteral("boot") : QStringLiteral("normal")));
    return kOk;
}

int cmdFetch(const QStringList& args)
{
    if (args.size() != 1)
        return usage();
    DeviceSession s;
    if (int rc = connectDevice(s); rc >= 0)
        return rc;
    if (s.bootMode)
        return fail(QStringLiteral("the device runs its boot loader: it has no tempo maps to send"));
    // Nothing is requested here: the device sends its maps on its own after the handshake, and the
    // tool waits up to 10 s.
    if (!s.waitForTempoMaps(10000))
        return fail(QStringLiteral("the device did not send its tempo maps"));
    TempoMapImage received;
    // The file is written from the slots decoded out of the received bytes and encoded again, as
    // backup-make writes it.
    received.readFromBytes(s.tempoMaps.data(), s.tempoMaps.size());
    if (!received.hasData())
        return fail(QStringLiteral("the device holds no tempo maps: nothing written"));
    std::array<TempoSlot, 9> rows;
    received.applyToSlots(pointers(rows));
    TempoMapImage backup;
    backup.encode(constPointers(rows));
    if (QString reason; !backup.saveToFile(args[0], &reason))
        return fail(QStringLiteral("%1: cannot write: %2").arg(args[0], reason));
    printSlots(rows);
    return kOk;
}

int transferResult(DeviceSession& s, QElapsedTimer& timer, const char* what, double rttMs)
{
    // Waits up to 15 minutes for sigTransferFinished to set outcome; the text last passed to
    // information() serves as the success or failure message.
    if (!s.runUntil([&s] { return s.outcome >= 0; }, 15 * 60 * 1000))
        return fail(QStringLiteral("%1: no outcome").arg(QString::fromLatin1(what)));
    const QString box = s.boxes.isEmpty() ? QString() : s.boxes.last();
    if (s.outcome != TransferOutManager::TransferSucceeded)
        return fail(box);
    out(box);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const int pages = s.comms()->pageHeaders;
    // Pages appear twice because each page header is counted as one page round trip.
    std::fprintf(stderr, "%s: %d pages sent (%d page round trips), %d data packets, %.1f ms\n", what, pages, pages,
                 s.comms()->packets, ms);
    // For example, a round trip of 2.00 ms and 120 pages give a lower bound of 240.0 ms; a
    // transfer of 600 ms then prints a ratio of 2.50.
    if (rttMs > 0)
        std::fprintf(stderr,
                     "%s: one command round trip %.2f ms (median); lower bound %d x %.2f = %.1f ms; "
                     "measured / lower bound = %.2f\n",
                     what, rttMs, pages, rttMs, pages * rttMs, ms / (pages * rttMs));
    return kOk;
}

// "--stats": measure one command round trip before the transfer and print
// the transfer time against the lower bound of one round trip per page.
bool takeStats(QStringList& args)
{
    // Every --stats is removed wherever it stands, so the remaining arguments are checked as if it
    // had never been given.
    return args.removeAll(QStringLiteral("--stats")) > 0;
}

int cmdSync(QStringList args)
{
    const bool stats = takeStats(args);
    if (args.size() != 1)
        return usage();
    TempoMapImage file;
    file.loadFromFile(args[0]);
    if (!file.hasData())
        return fail(QStringLiteral("%1: not a tempo-map backup file").arg(args[0]));
    std::array<TempoSlot, 9> rows;
    // Decoding into slots and encoding again means the bytes sent are the encoder's output for
    // those slots.
    file.applyToSlots(pointers(rows));
    auto* image = new TempoMapImage;
    image->encode(constPointers(rows));
    // Owning the image here frees it on each early return below; release() gives up that ownership
    // only at the hand-over to sendTempoMapImage.
    std::unique_ptr<TempoMapImage> owned(image);
    // The size is checked before any device is opened, so a backup that is too large fails without
    // touching the device.
    if (image->dataLength() > TransferOutManager::tempoMapCapacity())
        return fail(QStringLiteral("the tempo maps take %1 bytes; the device holds %2")
                        .arg(image->dataLength())
                        .arg(TransferOutManager::tempoMapCapacity()));
    DeviceSession s;
    if (int rc = connectDevice(s); rc >= 0)
        return rc;
    if (s.bootMode)
        return fail(QStringLiteral("the device runs its boot loader: tempo maps need its normal firmware"));
    if (!firmwareReadsVersion2Maps(s.firmware))
        return fail(
            QStringLiteral("firmware %1 is too old for version-2 tempo maps: upgrade it first").arg(s.firmware));
    // The device sends its tempo maps after the handshake: let it finish.
    s.waitForTempoMaps(5000);
    // Nine probes are sent before the counters are reset, so their messages stay out of the
    // transfer figures.
    const double rtt = stats ? s.commandRoundTripMs(9) : -1;
    if (QString reason; !image->writeToTemporaryFile(&reason))
        return fail(QStringLiteral("cannot write the temporary file: %1").arg(reason));
    // The counters are zeroed after the handshake and the probes, so the printed figures cover
    // only this transfer.
    s.comms()->pageHeaders = 0;
    s.comms()->packets = 0;
    QElapsedTimer timer;
    timer.start();
    if (!s.files()->sendTempoMapImage(owned.release()))
        return fail(QStringLiteral("cannot read the temporary file"));
    return transferResult(s, timer, "sync", rtt);
}

int cmdClear()
{
    DeviceSession s;
    if (int rc = connectDevice(s); rc >= 0)
        return rc;
    if (s.bootMode)
        return fail(QStringLiteral("the device runs its boot loader"));
    s.waitForTempoMaps(5000);
    // The clear command has no reply of its own; success below means only that the version answer
    // came back after the clear was sent.
    s.out()->sendClearTempoMaps();
    if (!s.roundTrip())
        return fail(QStringLiteral("the device did not confirm that it received the command"));
    out(QStringLiteral("cleared"));
    return kOk;
}

int cmdFirmware(QStringList args)
{
    const bool stats = takeStats(args);
    if (args.size() != 1)
        return usage();
    DeviceSession s;
    // Read and checked once; these bytes are sent.
    protocol::FirmwareFile file = protocol::FileManager::readFirmwareFile(args[0]);
    // The file is checked before connecting, so a bad file fails without opening the device.
    if (!file.valid())
        return fail(QStringLiteral("%1: The file is not a TPL firmware update: %2")
                        .arg(args[0], protocol::describe(file.check)));
    if (int rc = connectDevice(s); rc >= 0)
        return rc;
    if (!s.bootMode)
        return fail(QStringLiteral("the device runs its normal firmware: firmware updates need its boot loader"));
    const double rtt = stats ? s.commandRoundTripMs(9) : -1;
    s.comms()->pageHeaders = 0;
    s.comms()->packets = 0;
    QElapsedTimer timer;
    timer.start();
    s.files()->loadFirmware(std::move(file));
    // When no transfer is waiting and no outcome has been reported, the transfer never started,
    // and the file is reported as unreadable.
    if (!s.out()->isWaiting() && s.outcome < 0)
        return fail(QStringLiteral("%1: cannot be read").arg(args[0]));
    return transferResult(s, timer, "firmware", rtt);
}

int runCommand(QStringList args)
{
    if (args.isEmpty())
        return usage("no command given");
    // From here on, args holds only the command's own arguments.
    const QString command = args.takeFirst();
    if (command == QLatin1String("import"))
        return cmdImport(args);
    if (command == QLatin1String("backup-info"))
        return cmdBackupInfo(args);
    if (command == QLatin1String("backup-make"))
        return cmdBackupMake(args);
    // ports, info and clear take no arguments; given any, they fall through to the final usage
    // error.
    if (command == QLatin1String("ports") && args.isEmpty())
        return cmdPorts();
    if (command == QLatin1String("info") && args.isEmpty())
        return cmdInfo();
    if (command == QLatin1String("fetch"))
        return cmdFetch(args);
    if (command == QLatin1String("sync"))
        return cmdSync(args);
    if (command == QLatin1String("clear") && args.isEmpty())
        return cmdClear();
    if (command == QLatin1String("firmware"))
        return cmdFirmware(args);
    return usage("unknown command or arguments");
}

} // namespace

int main(int argc, char** argv)
{
    // Standard options are answered before any Qt application exists; a returned code ends the
    // program at once.
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    // Drawing a picture needs fonts, which come with the GUI application
    // object; it never opens a window, so the offscreen platform serves.
    bool plotting = false;
    // All arguments are scanned for --plot, not only those after import, because the application
    // type must be chosen before any command runs.
    for (int i = 1; i < argc; ++i)
        plotting = plotting || std::string_view(argv[i]) == "--plot";
    std::unique_ptr<QCoreApplication> app;
    if (plotting) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform's start-up notes (a missing runtime folder, say) are
        // no concern of a tool that only draws into files; they would break
        // the one line on standard error that says why a command failed.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        // Messages are silenced only while the GUI application starts; the previous handler is
        // then restored, so later messages are handled as before.
        app = std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(previous);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // A thread still held by the MIDI system (a send it never returns from)
    // is not waited for long: the command's exit code stands.
    return base::leaveProcess(runCommand(QCoreApplication::arguments().mid(1)));
}
