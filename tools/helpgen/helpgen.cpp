// Turns one help source into the two forms a user reads: the text a program
// prints for --help (as a C++ source defining base::programHelp()) and its
// manual page. Both come from the same file, so they never disagree.
//
// helpgen SOURCE VERSION OUT.cpp OUT.1
//
// The source is plain text:
//   NAME: program
//   SUMMARY: one line saying what it does
//   USAGE: program [OPTION]... FILE        (one line per form)
//   SECTION: Description                    (free text follows)
//   SECTION: Options                        (lines "term | meaning" follow)
// Free text lines are joined into paragraphs; an empty line ends one.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One "term | meaning" line of a section.
struct Entry {
    std::string term, meaning;
};

// Paragraphs and entries are kept apart, so both outputs print a section's paragraphs before its
// entries whatever their order in the source.
struct Section {
    std::string title;
    std::vector<std::string> paragraphs;
    std::vector<Entry> entries;
};

struct Help {
    std::string name, summary;
    std::vector<std::string> usages;
    std::vector<Section> sections;
};

// Strips spaces, tabs and carriage returns from both ends, so CRLF sources parse; an all-blank
// line gives an empty string.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The prefix must start at column 0; on a match rest gets the trimmed remainder, otherwise rest is
// left untouched.
bool startsWith(const std::string& s, const char* prefix, std::string& rest)
{
    const std::string p(prefix);
    if (s.compare(0, p.size(), p) != 0)
        return false;
    rest = trim(s.substr(p.size()));
    return true;
}

// Keys are tested first, so a later NAME or SUMMARY replaces an earlier one; a blank line, a
// SECTION or an entry closes the open paragraph.
bool parse(std::istream& in, Help& help, std::string& error)
{
    std::string line, rest;
    int number = 0;
    bool paragraphOpen = false;
    while (std::getline(in, line)) {
        ++number;
        if (startsWith(line, "NAME:", rest)) {
            help.name = rest;
        } else if (startsWith(line, "SUMMARY:", rest)) {
            help.summary = rest;
        } else if (startsWith(line, "USAGE:", rest)) {
            help.usages.push_back(rest);
        } else if (startsWith(line, "SECTION:", rest)) {
            help.sections.push_back({rest, {}, {}});
            paragraphOpen = false;
        } else if (trim(line).empty()) {
            paragraphOpen = false;
        } else if (help.sections.empty()) {
            error = "line " + std::to_string(number) + ": text before the first SECTION";
            return false;
        } else if (line.find(" | ") != std::string::npos) {
            const auto bar = line.find(" | ");
            help.sections.back().entries.push_back({trim(line.substr(0, bar)), trim(line.substr(bar + 3))});
            paragraphOpen = false;
        } else if (paragraphOpen) {
            // Consecutive text lines join with one space into the current paragraph.
            help.sections.back().paragraphs.back() += " " + trim(line);
        } else {
            help.sections.back().paragraphs.push_back(trim(line));
            paragraphOpen = true;
        }
    }
    // SECTION lines are optional; NAME, SUMMARY and USAGE are not.
    if (help.name.empty() || help.summary.empty() || help.usages.empty()) {
        error = "NAME, SUMMARY and at least one USAGE are needed";
        return false;
    }
    return true;
}

// Words wrapped at `width` columns, each line starting with `indent`.
std::string wrap(const std::string& text, std::size_t indent, std::size_t width)
{
    std::istringstream words(text);
    std::string word, out, lineText(indent, ' ');
    // empty says the current line holds no word yet, so the first word on a line is never wrapped,
    // even when longer than width.
    bool empty = true;
    while (words >> word) {
        // Example: width 79 and a line already 75 columns long with a 4-letter word gives
        // 75+1+4=80, so the line is flushed first.
        if (!empty && lineText.size() + 1 + word.size() > width) {
            out += lineText + "\n";
            lineText = std::string(indent, ' ');
            empty = true;
        }
        lineText += (empty ? "" : " ") + word;
        empty = false;
    }
    if (!empty)
        out += lineText + "\n";
    return out;
}

std::string terminalText(const Help& h)
{
    std::string out;
    for (std::size_t i = 0; i < h.usages.size(); ++i)
        out += (i == 0 ? "Usage: " : "       ") + h.usages[i] + "\n";
    out += h.summary + "\n";
    for (const Section& s : h.sections) {
        out += "\n" + s.title + ":\n";
        for (const std::string& p : s.paragraphs)
            out += wrap(p, 2, 79);
        std::size_t termWidth = 0;
        for (const Entry& e : s.entries)
            termWidth = std::max(termWidth, e.term.size());
        // The term column is at most 24 wide; a longer term takes its own line with the meaning
        // below it.
        termWidth = std::min<std::size_t>(termWidth, 24);
        for (const Entry& e : s.entries) {
            std::string first = "  " + e.term;
            if (e.term.size() > termWidth) {
                out += first + "\n";
                out += wrap(e.meaning, termWidth + 4, 79);
            } else {
                // Indent, term and padding make termWidth+4 columns, exactly the indent of the
                // wrapped meaning's first line, so substr drops that indent and the meaning
                // continues on the term's line; termWidth 10 and term "-v" give 2+2+10=14.
                first += std::string(termWidth - e.term.size() + 2, ' ');
                std::string wrapped = wrap(e.meaning, termWidth + 4, 79);
                out += first + wrapped.substr(termWidth + 4);
            }
        }
    }
    return out;
}

// Backslashes become \e and hyphens \-, and a leading . or ' gets the zero-width \& so the line is
// not read as a request.
std::string roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string manPage(const Help& h, const std::string& version)
{
    // Section 1, with an empty date and "name version" as the source.
    std::string out = ".TH " + upper(h.name) + " 1 \"\" \"" + h.name + " " + version + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + roff(h.name) + " \\- " + roff(h.summary) + "\n";
    out += ".SH SYNOPSIS\n";
    for (const std::string& u : h.usages)
        out += ".nf\n" + roff(u) + "\n.fi\n";
    for (const Section& s : h.sections) {
        // Quoted so a title of several words stays one argument.
        out += ".SH \"" + upper(s.title) + "\"\n";
        for (const std::string& p : s.paragraphs)
            out += ".PP\n" + roff(p) + "\n";
        for (const Entry& e : s.entries)
            out += ".TP\n.B " + roff(e.term) + "\n" + roff(e.meaning) + "\n";
    }
    return out;
}

// Each newline ends the literal after \n and the next piece starts on a new line; adjacent
// literals concatenate back into one string.
std::string cString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n\"\n    \"";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

std::string cppSource(const Help& h, const std::string& version)
{
    std::string usage;
    for (std::size_t i = 0; i < h.usages.size(); ++i)
        usage += (i == 0 ? "Usage: " : "       ") + h.usages[i] + "\n";
    return "// Generated by helpgen from the program's help source; edit that instead.\n"
           "#include \"base/ProgramHelp.h\"\n\n"
           "const base::ProgramHelp& base::programHelp()\n{\n"
           "    static const ProgramHelp help{" +
           cString(h.name) + ",\n    " + cString(version) + ",\n    " + cString(usage) + ",\n    " +
           cString(terminalText(h)) + "};\n    return help;\n}\n";
}

// Rewrites path only when its content differs, so an unchanged output keeps its timestamp; a
// missing file fails the old check and is written.
bool writeIfChanged(const std::string& path, const std::string& text)
{
    std::ifstream old(path, std::ios::binary);
    std::stringstream current;
    current << old.rdbuf();
    if (old && current.str() == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: helpgen SOURCE VERSION OUT.cpp OUT.1\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "helpgen: cannot read " << argv[1] << "\n";
        return 1;
    }
    Help help;
    std::string error;
    if (!parse(in, help, error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    // The manual page is only attempted after the C++ source was written.
    if (!writeIfChanged(argv[3], cppSource(help, argv[2])) || !writeIfChanged(argv[4], manPage(help, argv[2]))) {
        std::cerr << "helpgen: cannot write the outputs\n";
        return 1;
    }
    return 0;
}
