/*
 * Drives one console run of the converter. runConverter handles the first-parameter switches,
 * parses the remaining parameters into a CommandLine and hands it to ConversionRun. ConversionRun
 * checks the command line and settings, printing debug lines as it goes and loading the watermark
 * font when one is needed. It then collects the inputs and converts each one through convertFile
 * on a worker thread. The naming state carries over from one file to the next, and each output's
 * modification time is taken from its input or from a custom time.
 */
#include "ConsoleRun.h"

#include "CommandLine.h"
#include "Font.h"
#include "Options.h"
#include "Paths.h"
#include "Pipeline.h"
#include "TextTable.h"
#include "TextUtil.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace vexapic {

std::string versionText()
{
    // The digits become dotted parts and a trailing 0 is dropped: 123 gives "1.2.3", and 120 gives
    // "1.2.0", then "1.2"; a single digit stays as it is.
    std::string v = std::to_string(kVersionNumber);
    if (v.size() > 1)
        v.insert(1, ".");
    if (v.size() > 3)
        v.insert(3, ".");
    if (!v.empty() && v.back() == '0')
        v = v.substr(0, 3);
    return v;
}

std::string programTitle() { return "Pictrel PNG to BMP " + versionText(); }

void printUsage(Console& c)
{
    // Each line passes through substitute, with %s1% replaced by the program file name and %s2% by
    // png.
    static const char* const lines[] = {
        " ",
        "Usage: %s1% -i <filename> [options]",
        " ",
        "  %s1% -i example.%s2%",
        "  %s1% -i c:\\tmp\\example.%s2%",
        "  %s1% -i c:\\tmp\\example.%s2% -o d:\\converted",
        "  %s1% -i c:\\tmp\\example.%s2% -o d:\\converted --jpg-quality=95",
        " ",
        "Options:",
        " ",
        "  -h, -?, --help            Display this help and exit",
        "  -i FILE, --input=FILE     Set input file",
        "  -o PATH, --output=PATH    Set output folder",
        "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)",
        " ",
        "Advanced options:",
        " ",
        "  --width=NUM               Set output image width",
        "  --height=NUM              Set output image height",
        "  --filename-mask=STR       Define output filename format",
        "  --flip-horizontal         Flip output image horizontally",
        "  --flip-vertical           Flip output image vertically",
        "  --brightness=NUM          Set output image brightness, NUM = -100..100",
        "  --contrast=NUM            Set output image contrast, NUM = -100..100",
        "  --gamma=NUM               Set output image gamma, NUM = 0.01..9.99",
        "  --invert                  Invert output image",
        "  --greyscale               Greyscale output image",
        "  --profile=FILE            Set configuration file with required settings",
        "    ...                     Refer documentation for all available options",
        " ",
        "Other options:",
        " ",
        "  -q, --quiet               Don't print status messages to stdout",
        "  -d, --debug               Print debug information to stdout",
        "  -p, --pause               Pause at exit",
        "  -v, --version             Display version information and exit",
    };
    for (const char* line : lines)
        c.out << substitute(line, {c.programFileName, "png"}) << '\n';
    c.out.flush();
}

namespace {

constexpr const char* kCopyrightLine = "Copyright (C) 2026 The ZanqVelmora developers";
constexpr const char* kWebAddressLine = "https://zanqvelmora.example/vexapic";

const char* yesNo(bool b) { return b ? "True" : "False"; }

// Looks up a message by section and key in the built-in text table and fills in the given values.
std::string text(const char* section, const char* key, std::vector<std::string> values = {})
{
    return TextTable::builtIn().text(section, key, values);
}

// Seconds since 1970 counted in local time, as the custom file time is given.
std::int64_t localSecondsNow()
{
    // tm_gmtoff is the local zone's offset from UTC, summer time included, so one hour east of UTC
    // the result is the UTC count plus 3600.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<std::int64_t>(t) + tm.tm_gmtoff;
}

// Inverts localSecondsNow: gmtime splits the local count into fields without shifting it, and
// mktime reads those fields as local time, choosing summer time itself because tm_isdst is -1; in
// UTC+1, T + 3600 comes back as T.
std::time_t fromLocalSeconds(std::int64_t local)
{
    const std::time_t t = static_cast<std::time_t>(local);
    std::tm tm{};
    gmtime_r(&t, &tm);
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

bool setModificationTime(const std::string& path, std::time_t when)
{
    // Both access and modification time are set to the given whole second.
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    return utimes(path.c_str(), times) == 0;
}

class ConversionRun {
public:
    ConversionRun(CommandLine& cl, Console& c) : m_cl(cl), m_s(cl.settings), m_c(c), m_out(c.out) {}

    // validate and import print their own error lines, so run simply stops when either fails.
    void run()
    {
        if (!validate() || !import())
            return;
        if (!m_cl.quiet)
            line(text("General", "Converting"));
        // The worker is joined at once; the count it leaves is then read under the same mutex it
        // was written under.
        std::thread worker([this] { work(); });
        worker.join();
        int converted;
        {
            std::lock_guard lock(m_mutex);
            converted = m_converted;
        }
        // When nothing was converted, the not-complete message is printed even in quiet mode.
        if (converted > 0) {
            if (!m_cl.quiet) {
                line(text("Msg", "Conversion complete"));
                line(text("Msg", "Files converted",
                          {std::to_string(converted), std::to_string(m_inputs.size())}));
            }
        } else {
            line(text("Msg", "Conversion is not complete"));
        }
    }

private:
    void line(const std::string& s) { m_out << s << '\n' << std::flush; }
    void debug(const std::string& label, const std::string& value)
    {
        if (m_cl.debug)
            line(label + value);
    }
    void debug(const std::string& label, int value) { debug(label, std::to_string(value)); }
    bool fail(const char* message)
    {
        line(message);
        return false;
    }

    bool validate()
    {
        if (!m_cl.quiet)
            line(text("General", "Preparing"));
        debug("Input: ", m_cl.inputPath);
        // The input must have an extension and be a non-empty file.
        if (extensionOf(m_cl.inputPath).empty() || !isNonEmptyFile(m_cl.inputPath))
            return fail("Error: Invalid input file");
        // Without an output folder the input's own folder is used, and it goes through the same
        // folder check.
        if (m_cl.outputFolder.empty())
            m_cl.outputFolder = folderOf(m_cl.inputPath);
        debug("Output: ", m_cl.outputFolder);
        switch (resolveOutputFolder(m_cl.outputFolder, m_cl.inputPath, m_c.programFolder)) {
        case FolderCheck::Incorrect: return fail("Error: Incorrect output folder");
        case FolderCheck::Invalid: return fail("Error: Invalid output folder");
        case FolderCheck::Ok: break;
        }
        // bmp is both the default and the only conversion accepted.
        if (m_cl.conversion.empty())
            m_cl.conversion = "bmp";
        debug("Conversion: ", m_cl.conversion);
        if (m_cl.conversion != "bmp")
            return fail("Error: Invalid conversion type");
        debug("BMP BPP: ", m_s.bmpBpp);
        debug("BMP Compression: ", enumName(enums::compression, m_s.bmpCompression));
        debug("BMP Color Table: ", enumName(enums::colorTable, m_s.bmpColorTable));
        const int bpp = m_s.bmpBpp;
        // 0 is accepted alongside the BMP bit depths.
        if (bpp != 0 && bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return fail("Error: Invalid bmp-bpp value");
        return validateTransforms() && validateNaming();
    }

    bool validateTransforms()
    {
        const Settings& s = m_s;
        if (s.rotationOn) {
            debug("Image Rotation Type: ", enumName(enums::rotation, s.rotationType));
            debug("Image Rotation: ", s.rotation);
            debug("Image Rotation Back Color: ", s.rotationBackColor);
        }
        if (s.resizeOn) {
            debug("Width: ", std::to_string(s.width) + " " + enumName(enums::unit, s.widthUnit));
            // Width and height are checked only when resizing is on; zero in either stops the run.
            if (s.width == 0)
                return fail("Error: Invalid width value");
            debug("Height: ", std::to_string(s.height) + " " + enumName(enums::unit, s.heightUnit));
            if (s.height == 0)
                return fail("Error: Invalid height value");
            debug("Keep Aspect Ratio: ", yesNo(s.keepAspectRatio));
            debug("Image Resize Type: ", enumName(enums::resizeType, s.resizeType));
            debug("Image Resize Algorithm: ", enumName(enums::resizeAlgorithm, s.resizeAlgorithm));
        }
        debug("Flip Horizontal: ", yesNo(s.flipHorizontal));
        debug("Flip Vertical: ", yesNo(s.flipVertical));
        if (s.colorOn) {
            debug("Brightness: ", s.brightness);
            if (s.brightness < -100 || s.brightness > 100)
                return fail("Error: Invalid brightness value");
            debug("Contrast: ", s.contrast);
            if (s.contrast < -100 || s.contrast > 100)
                return fail("Error: Invalid contrast value");
            char g[32];
            std::snprintf(g, sizeof g, "%.2f", static_cast<double>(s.gamma));
            debug("Gamma: ", g);
            // The range test is negated so that a NaN gamma fails as well.
            if (!(s.gamma >= 0.01f && s.gamma <= 9.99f))
                return fail("Error: Invalid gamma value");
            debug("Invert: ", yesNo(s.invert));
        }
        debug("Greyscale: ", yesNo(s.greyscale));
        if (s.thresholdOn)
            debug("Image Threshold: ", s.threshold);
        debug("Frame: ", enumName(enums::frameKind, static_cast<int>(s.frameKind)));
        if (s.frameKind == FrameKind::Solid) {
            debug("Frame left: ", s.frLeft);
            debug("Frame right: ", s.frRight);
            debug("Frame top: ", s.frTop);
            debug("Frame bottom: ", s.frBottom);
            debug("Frame left color: ", s.frLeftColor);
            debug("Frame right color: ", s.frRightColor);
            debug("Frame top color: ", s.frTopColor);
            debug("Frame bottom color: ", s.frBottomColor);
            debug("Frame opacity: ", s.frOpacity);
        }
        debug("Watermark: ", enumName(enums::watermarkKind, static_cast<int>(s.wmKind)));
        if (s.wmKind == WatermarkKind::Text) {
            debug("Watermark text: ", s.wmText);
            debug("Watermark font: ", s.wmFont);
            debug("Watermark font size: ", s.wmFontSize);
            debug("Watermark font leading: ", s.wmFontLeading);
            debug("Watermark font color: ", s.wmFontColor);
            debug("Watermark font style: ", enumName(enums::fontStyle, s.wmFontStyle));
            debug("Watermark font effect: ", enumName(enums::fontEffect, s.wmFontEffect));
            debug("Watermark text antialiasing: ", yesNo(s.wmTextAntialiasing));
            debug("Watermark text alignment: ", enumName(enums::alignment, s.wmTextAlignment));
            debug("Watermark text padding: ", s.wmTextPadding);
            debug("Watermark text opacity: ", s.wmTextOpacity);
            debug("Watermark background color: ", s.wmBackColor);
            debug("Watermark background opacity: ", s.wmBackOpacity);
            placementDebug(s.wmTextBoundary, s.wmTextPosition, s.wmTextXOffset, s.wmTextYOffset, s.wmTextRotation,
                           s.wmTextSize);
            // The font is loaded once here and kept in m_font for the whole run; each job gets
            // only its raw pointer.
            m_font = WatermarkFont::load(s);
            if (!m_font)
                return fail("Error: Invalid watermark font");
        } else if (s.wmKind == WatermarkKind::Image) {
            debug("Watermark image: ", s.wmImage);
            debug("Watermark greyscale: ", yesNo(s.wmImageGreyscale));
            debug("Watermark opacity: ", s.wmImageOpacity);
            placementDebug(s.wmImageBoundary, s.wmImagePosition, s.wmImageXOffset, s.wmImageYOffset,
                           s.wmImageRotation, s.wmImageSize);
            if (!isNonEmptyFile(s.wmImage))
                return fail("Error: Invalid watermark image");
        }
        return true;
    }

    void placementDebug(int boundary, int position, int x, int y, int rotation, int size)
    {
        debug("Watermark boundary: ", enumName(enums::boundary, boundary));
        debug("Watermark position: ", enumName(enums::position, position));
        debug("Watermark offset (x/y): ", std::to_string(x) + "/" + std::to_string(y));
        debug("Watermark rotation: ", rotation);
        debug("Watermark size/mode: ", enumName(enums::size, size));
    }

    bool validateNaming()
    {
        debug("Filename Mask: ", m_s.filenameMask);
        debug("File Timestamp: ", enumName(enums::timestamp, m_s.fileTimestamp));
        // Mode 2 is the custom time, shown as the local seconds count it is held in.
        if (m_s.fileTimestamp == 2)
            debug("File Timestamp Custom: ", std::to_string(m_s.fileTimestampCustom));
        debug("Keep Subfolders: ", yesNo(m_s.keepSubfolders));
        return true;
    }

    bool import()
    {
        if (!m_cl.quiet)
            line(text("General", "Importing"));
        const std::string ext = lower(extensionOf(m_cl.inputPath));
        // Only an input whose extension is png in any case is taken; anything else leaves the list
        // empty and ends the run with the empty-input messages.
        if (ext == "png" && ext != "txt" && ext != "lst")
            m_inputs.push_back(m_cl.inputPath);
        if (!m_cl.quiet)
            line(text("Msg", "Import complete", {std::to_string(m_inputs.size())}));
        if (m_inputs.empty()) {
            line(text("Msg", "Conversion is not complete"));
            line(text("Msg", "Empty input files"));
            return false;
        }
        return true;
    }

    void work()
    {
        // The random naming part is drawn from 1 to 99999 at the start and again after each
        // converted file, so a failed file leaves it unchanged.
        std::mt19937 rng(std::random_device{}());
        std::uniform_int_distribution<int> draw(1, 99999);
        NamingState naming;
        naming.extension = m_cl.conversion;
        naming.random = draw(rng);
        int converted = 0;
        for (size_t i = 0; i < m_inputs.size(); ++i) {
            const std::string& path = m_inputs[i];
            {
                std::lock_guard lock(m_mutex);
                m_fileIndex = static_cast<int>(i);
                m_filePath = path;
            }
            debug("Processing: ", path);
            // Each job starts from the current naming state, and its result is copied back, so
            // changes convertFile makes carry over to the next file even when that file fails.
            FileJob job{m_s, m_cl.conversion, m_cl.outputFolder, naming, m_font.get(), {}, 0};
            const bool ok = convertFile(path, job);
            naming = job.naming;
            debug("Saving As: ", job.outputPath);
            debug(ok ? "OK" : "Not OK", "");
            // The counter, the random part and the timestamp change only for a converted file.
            if (!ok)
                continue;
            ++converted;
            naming.random = draw(rng);
            ++naming.counter;
            struct stat st{};
            // Mode 1 copies the input's modification time, and mode 2 uses the custom local time
            // converted back; a failed stat leaves the output's time as written.
            if (m_s.fileTimestamp == 1 && stat(path.c_str(), &st) == 0)
                setModificationTime(job.outputPath, st.st_mtime);
            else if (m_s.fileTimestamp == 2)
                setModificationTime(job.outputPath, fromLocalSeconds(m_s.fileTimestampCustom));
        }
        std::lock_guard lock(m_mutex);
        m_converted = converted;
    }

    CommandLine& m_cl;
    const Settings& m_s;
    Console& m_c;
    std::ostream& m_out;
    std::unique_ptr<WatermarkFont> m_font; // lives until the run ends
    std::vector<std::string> m_inputs;

    std::mutex m_mutex; // guards the file in work and the final count
    int m_fileIndex = -1;
    std::string m_filePath;
    int m_converted = 0;
};

} // namespace

int runConverter(const std::vector<std::string>& parameters, Console& c)
{
    // With no parameters, only the usage is printed.
    if (parameters.empty()) {
        printUsage(c);
        return 0;
    }
    switch (firstParameterSwitch(parameters[0])) {
    case FirstSwitch::Help:
        c.setTitle(programTitle());
        printUsage(c);
        return 0;
    case FirstSwitch::Version:
        c.setTitle(programTitle());
        c.out << versionText() << '\n' << std::flush;
        return 0;
    case FirstSwitch::Uninstall:
    case FirstSwitch::Special:
        return 0; // belong to the window interface, which this build does not have
    case FirstSwitch::None: break;
    }

    CommandLine cl;
    // The custom file time is set to the current local seconds before parsing, so parsing can
    // still replace it.
    cl.settings.fileTimestampCustom = localSecondsNow();
    parseParameters(parameters, cl);
    // Parse errors, like every other path, return 0; the pause is honoured even here.
    if (!cl.parseError.empty()) {
        c.setTitle(programTitle());
        c.out << "Error: " << cl.parseError << '\n' << std::flush;
        if (cl.pause)
            c.waitForKey();
        return 0;
    }
    // Options without -i or --input print the usage instead of converting.
    if (!cl.inputGiven) {
        printUsage(c);
        return 0;
    }
    c.setTitle(programTitle());
    if (!cl.quiet) {
        c.out << programTitle() << '\n' << kCopyrightLine << '\n' << kWebAddressLine << '\n' << " \n" << std::flush;
    }
    ConversionRun(cl, c).run();
    // The pause applies after the run whether or not anything was converted.
    if (cl.pause) {
        c.out << "Press any key to exit." << '\n' << std::flush;
        c.waitForKey();
    }
    return 0;
}

} // namespace vexapic
