// sfutool: the pedal's firmware files from the command line.
//
//   sfutool info FILE
//   sfutool pack --vid V --pid P --name NAME --version M.m.p IMAGE OUT
//
// V and P are hexadecimal, with or without 0x. Exit codes: 0 success, 1 the
// operation failed or the input is invalid (one line on standard error).
#include "base/ProgramHelp.h"
#include "flashwell/SfuFile.h"
#include "platform/hid/HidBus.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

int usage(const std::string& why)
{
    return base::usageError(why);
}

// Every failed operation exits with 1 after this one line on standard error.
int error(const std::string& message)
{
    std::cerr << "sfutool: " << message << "\n";
    return 1;
}

// from_chars in base 16 does not accept a 0x prefix itself, so it is stripped first. "0x" alone,
// stray characters, a sign or values above 0xFFFF give nothing; "0x1F" and "1f" both give 31.
std::optional<std::uint16_t> parseHex16(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Exactly three decimal parts joined by dots, each 0 to 255, with nothing after: "1.2.3" is
// accepted, while "1.2", "1.2.3." and "1.256.0" are not.
std::optional<device::DeviceVersion> parseVersion(std::string_view text)
{
    unsigned parts[3];
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || parts[i] > 255)
            return std::nullopt;
        p = next;
        // The dot is consumed only after the first two parts; the third part must be followed by
        // the end of the text, which the check after the loop tests.
        if (i < 2 && (p == end || *p++ != '.'))
            return std::nullopt;
    }
    if (p != end)
        return std::nullopt;
    return device::DeviceVersion{static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                                 static_cast<std::uint8_t>(parts[2])};
}

// Any load result other than Ok ends with exit 1 and the described reason; otherwise four lines go
// to standard output.
int info(const std::string& path)
{
    flashwell::SfuFile file;
    auto result = file.load(path);
    if (result != flashwell::SfuLoadResult::Ok)
        return error(path + ": " + flashwell::describe(result));
    std::cout << "device: " << file.deviceName() << "\n"
              << "target: " << platform::hidIdentityText(file.vendorId(), file.productId()) << "\n"
              << "version: " << device::versionText(file.version()) << "\n"
              << "image: " << file.imageLength() << " bytes\n";
    return 0;
}

// Options and the two file names may come in any order. Anything starting with -- that is not a
// known option followed by a value is a usage error. The first plain argument is the image and the
// second the output.
int pack(int argc, char** argv)
{
    flashwell::SfuDescription d;
    bool vid = false, pid = false, name = false, version = false;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--vid" && hasValue) {
            auto v = parseHex16(argv[++i]);
            if (!v)
                return error(std::string("bad vendor identifier: ") + argv[i]);
            d.vendorId = *v;
            vid = true;
        } else if (arg == "--pid" && hasValue) {
            auto v = parseHex16(argv[++i]);
            if (!v)
                return error(std::string("bad product identifier: ") + argv[i]);
            d.productId = *v;
            pid = true;
        } else if (arg == "--name" && hasValue) {
            d.deviceName = argv[++i];
            // Names of up to kSfuNameSize - 1 characters are allowed, and an embedded NUL is
            // refused as well.
            if (d.deviceName.size() > flashwell::kSfuNameSize - 1 || d.deviceName.find('\0') != std::string::npos)
                return error("device name must be at most 31 characters");
            name = true;
        } else if (arg == "--version" && hasValue) {
            auto v = parseVersion(argv[++i]);
            if (!v)
                return error(std::string("bad version (want M.m.p, each 0-255): ") + argv[i]);
            d.version = *v;
            version = true;
        } else if (arg.starts_with("--")) {
            return usage("unknown or incomplete option " + std::string(arg));
        } else {
            files.emplace_back(arg);
        }
    }
    // The flags only check presence, so a repeated option is accepted and its last value wins;
    // exactly two file names are required.
    if (!vid || !pid || !name || !version || files.size() != 2)
        return usage("pack needs --vid, --pid, --name, --version, IMAGE and OUT");
    std::ifstream in(files[0], std::ios::binary);
    if (!in)
        return error("cannot read " + files[0]);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return error("cannot read " + files[0]);
    // Pages are counted rounding up: an image one byte longer than a page takes two pages. An
    // empty image counts as zero pages and passes.
    if ((image.size() + flashwell::kPageSize - 1) / flashwell::kPageSize > flashwell::kMaxPages)
        return error("image too long: at most 65536 pages of 1024 bytes");
    auto bytes = flashwell::packSfu(d, image);
    // Written beside the target and renamed, so a failed write leaves no
    // half file under the final name.
    std::string temporary = files[1] + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before checking the stream makes a failure while flushing at close count as a
        // write failure.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return error("cannot write " + files[1]);
        }
    }
    // If the rename fails, the temporary file is removed, so no .part file is left behind.
    if (std::rename(temporary.c_str(), files[1].c_str()) != 0) {
        std::remove(temporary.c_str());
        return error("cannot write " + files[1]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    if (argc < 2)
        return usage("no command given");
    std::string_view command = argv[1];
    // info needs exactly one file argument; pack checks its own arguments, and any other use of
    // info falls to the usage message below.
    if (command == "info" && argc == 3)
        return info(argv[2]);
    if (command == "pack")
        return pack(argc, argv);
    if (command == "info")
        return usage("info needs one FILE");
    return usage("unknown command " + std::string(command));
}
