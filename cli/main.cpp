// SPDX-License-Identifier: GPL-3.0-or-later
// vermilux-cli: the imaging core from the shell.
//
//   vermilux-cli INPUT [OPERATION...] -o OUTPUT   load by content, apply the operations in
//                                                 order, save by the output's extension
//                                                 with the input's metadata (--strip: none)
//   vermilux-cli info FILE                        print "FORMAT WIDTHxHEIGHT"
//   vermilux-cli thumbs DIR [--sort KEY]          make or check DIR's thumbnail cache
//   --threads N anywhere limits the worker threads (default: all cores)
//   --max-pixels N anywhere refuses pictures of more than N pixels
//   -- ends the options: every argument after it is a file name
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "cli/ThumbsCommand.h"
#include "imaging/Parallel.h"
#include "imaging/PictureCodecs.h"
#include "imaging/PictureMetadata.h"
#include "imaging/XBitmap.h"

namespace {

// Turns the shell arguments into one of three jobs: printing what a picture's header says, handing
// over to the thumbnail command, or converting a picture. main first strips --threads and
// --max-pixels, whose settings must be in place before a job starts, then picks the job by the
// first argument left. A conversion parses its whole command line into a list of closures through
// the operation table, and only then reads the input, runs the closures in order on one bitmap and
// writes the result. Malformed operation values travel as TUsageError and end in exit code 1;
// failures while reading, working or writing end in 2.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
// The command line was understood but the job failed; an OUTPUT extension that cannot be written
// also ends here, not in kExitUsage.
constexpr int kExitFailed = 2;

constexpr char kUsageLines[] =
    "usage: vermilux-cli INPUT [OPERATION...] [--strip] -o OUTPUT\n"
    "       vermilux-cli info FILE\n"
    "       vermilux-cli thumbs DIR [--threads N] [--sort name|date|type|size|taken] "
    "[--descending]\n"
    "       (--threads N and --max-pixels N may stand anywhere; -- ends the options, so\n"
    "       that a file name after it may start with '-': vermilux-cli -o out.bmp -- -in.jpg)\n"
    "       vermilux-cli --help | --version\n";

// The option takers stop at this argument and leave it in place, so that Info and Convert still
// see where the options end.
constexpr char kEndOfOptions[] = "--";

// ".jpg, .jpeg" for the extensions of every file type of a format.
std::string DottedExtensionsOf(vl::TPictureFormat format) {
  std::string out;
  for (const vl::TPictureFileType& type : vl::PictureFileTypes())
    if (type.Format == format)
      for (const std::string& ext : vl::ExtensionsOf(type))
        out += (out.empty() ? "." : ", .") + ext;
  return out;
}

// A codec counts as writable when its Write entry is set, so the help text follows the codec table
// without a second list.
std::vector<vl::TPictureFormat> WritableFormats() {
  std::vector<vl::TPictureFormat> out;
  for (const vl::TPictureCodec& codec : vl::PictureCodecs())
    if (codec.Write) out.push_back(codec.Format);
  return out;
}

// "a, b or c".
std::string ListOf(const std::vector<std::string>& items) {
  // The first item is tested before the last, so a single item gets no separator; two give "a or
  // b".
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
  return out;
}

std::string UsageText() {
  std::vector<std::string> outputs;
  for (const vl::TPictureFormat format : WritableFormats())
    outputs.push_back(std::string(vl::PictureFormatName(format)) + " (" +
                      DottedExtensionsOf(format) +
                      (format == vl::TPictureFormat::Bmp ? " or no extension)" : ")"));
  return std::string(kUsageLines) + "INPUT is read as a " + vl::ReadableFormatNames() +
         " picture by its content; OUTPUT is written as\n" + ListOf(outputs) +
         ".\nOUTPUT keeps INPUT's Exif, XMP, IPTC and colour profile where its format can hold "
         "them;\n--strip saves without them.\n";
}

// Starts with a space and a bracket because Convert appends it directly to its error message.
std::string AcceptedOutputs() {
  std::vector<std::string> extensions;
  for (const vl::TPictureFileType& type : vl::PictureFileTypes())
    if (vl::CanWriteFormat(type.Format))
      for (const std::string& ext : vl::ExtensionsOf(type))
        extensions.push_back("." + ext);
  return " (OUTPUT must end in " + ListOf(extensions) + ", or have no extension)";
}

// Prints the problem, if there is one, and then the whole usage text to standard error, which
// keeps standard output free for results. The return value is meant to be passed on as the exit
// code.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "vermilux-cli: %s\n", problem.c_str());
  std::fputs(UsageText().c_str(), stderr);
  return kExitUsage;
}

int Failed(const std::string& message) {
  std::fprintf(stderr, "vermilux-cli: %s\n", message.c_str());
  return kExitFailed;
}

/// A malformed operation value: reported as a usage error before any file is read.
struct TUsageError {
  // Text without the program name, which Usage puts in front. The type does not derive from
  // std::exception, so a handler for that would not catch it.
  std::string Message;
};

using TStepWork = std::function<void(vl::TEffectsBitmap&)>;

/// One operation of the pipeline between INPUT and -o: its switch, the number of values that
/// follow it, a line of help, and a maker that checks the values and returns the work.
struct TOperation {
  const char* Switch;
  // Counts whole arguments, not the parts inside one: "10,20:#FF0000:5" is a single value. Convert
  // checks that this many arguments follow before it calls Make, which is why the makers can read
  // v[0] unchecked.
  int ValueCount;
  const char* Help;
  // Runs while the command line is still being parsed, so it must only check and capture; the
  // bitmap reaches the returned closure later.
  TStepWork (*Make)(std::span<const std::string> values);
};

// Never returns, so callers go on to index parts or use numbers without a branch for the failed
// case.
[[noreturn]] void BadValue(const std::string& what, const std::string& value) {
  throw TUsageError{"bad " + what + ": '" + value + "'"};
}

int ParseInt(const std::string& text, const std::string& what) {
  int value = 0;
  // from_chars skips no blanks and takes no leading '+'. Comparing end with the end of the text
  // rejects trailing characters, so "90deg" fails instead of passing as 90, and a number too large
  // for int comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    BadValue(what, text);
  return value;
}

double ParseReal(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also accepts "inf" and "nan", and turns an overflow such as "1e999" into infinity; the
  // isfinite test refuses all three.
  if (text.empty() || *end != '\0' || !std::isfinite(value)) BadValue(what, text);
  return value;
}

/// "#RRGGBB".
vl::TColor ParseColour(const std::string& text) {
  // Length and digits are checked first so that stoul cannot throw an exception of its own, which
  // the handler for TUsageError would miss.
  if (text.size() != 7 || text[0] != '#' ||
      text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    BadValue("colour (#RRGGBB)", text);
  // "#FF8000" gives 0xFF8000: shifted by 16 it leaves 255, shifted by 8 and cut to eight bits 128,
  // and its low byte is 0.
  const unsigned long rgb = std::stoul(text.substr(1), nullptr, 16);
  return vl::RGBColor(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb));
}

// Returns at least one part, even for empty text, so parts[0] exists for every caller. Empty parts
// are kept: "90:" gives "90" and "", and the empty colour is then refused by ParseColour.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

/// "WxH" with both numbers parsed (their range is the picture's business).
std::pair<int, int> ParseSize(const std::string& text) {
  const auto parts = Split(text, 'x');
  // "800x600" gives two parts; "800" and "1x2x3" are refused here, while "800x" passes and fails
  // as an empty height.
  if (parts.size() != 2) BadValue("size (WxH)", text);
  const int width = ParseInt(parts[0], "width"), height = ParseInt(parts[1], "height");
  // The picture would ignore a size below 1; on the command line that is a mistake.
  if (width < 1 || height < 1) BadValue("size (WxH, each at least 1)", text);
  return {width, height};
}

TStepWork MakeFlip(std::span<const std::string>) {
  return [](vl::TEffectsBitmap& p) { p.Flip(); };
}
TStepWork MakeMirror(std::span<const std::string>) {
  return [](vl::TEffectsBitmap& p) { p.Mirror(); };
}
TStepWork MakeRotate(std::span<const std::string> v) {
  const auto parts = Split(v[0], ':');
  if (parts.size() > 2) BadValue("rotation (DEG[:COLOUR])", v[0]);
  const int angle = ParseInt(parts[0], "angle");
  const vl::TColor background = parts.size() == 2 ? ParseColour(parts[1]) : vl::clWhite;
  // Captures by value, because the locals are gone by the time the closure runs.
  return [=](vl::TEffectsBitmap& p) { p.Rotate(angle, background); };
}
TStepWork MakeResize(std::span<const std::string> v) {
  const auto [width, height] = ParseSize(v[0]);
  return [w = width, h = height](vl::TEffectsBitmap& p) { p.Resize(w, h); };
}
TStepWork MakeResample(std::span<const std::string> v) {
  const auto [width, height] = ParseSize(v[0]);
  return [w = width, h = height](vl::TEffectsBitmap& p) { p.Resample(w, h); };
}
TStepWork MakeEnlarge(std::span<const std::string> v) {
  const auto parts = Split(v[0], ':');
  if (parts.size() > 3) BadValue("canvas (WxH[:COLOUR][:centre])", v[0]);
  const auto [width, height] = ParseSize(parts[0]);
  vl::TColor colour = vl::clWhite;
  auto placement = vl::TEffectsBitmap::TCanvasPlacement::TopLeft;
  // The parts after the size may come in either order, as in "800x600:centre:#000000". Whatever is
  // not a centre word must parse as a colour, so a misspelt word is reported as a bad colour.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "centre" || parts[i] == "center")
      placement = vl::TEffectsBitmap::TCanvasPlacement::Centred;
    else
      colour = ParseColour(parts[i]);
  }
  return [w = width, h = height, colour, placement](vl::TEffectsBitmap& p) {
    p.EnlargeCanvas(w, h, colour, placement);
  };
}
TStepWork MakeBrightness(std::span<const std::string> v) {
  // Only the syntax is checked here; the number goes to Brighten as given.
  const int percent = ParseInt(v[0], "brightness");
  return [=](vl::TEffectsBitmap& p) { p.Brighten(percent); };
}
TStepWork MakeGamma(std::span<const std::string> v) {
  const double gamma = ParseReal(v[0], "gamma");
  return [=](vl::TEffectsBitmap& p) { p.GammaCorrect(gamma); };
}
TStepWork MakeRgb(std::span<const std::string> v) {
  const auto parts = Split(v[0], ',');
  if (parts.size() != 3) BadValue("channels (R,G,B)", v[0]);
  const int r = ParseInt(parts[0], "red"), g = ParseInt(parts[1], "green"),
            b = ParseInt(parts[2], "blue");
  return [=](vl::TEffectsBitmap& p) { p.AdjustRGB(r, g, b); };
}
TStepWork MakeGreyScale(std::span<const std::string>) {
  return [](vl::TEffectsBitmap& p) { p.GreyScale(); };
}
TStepWork MakeNegative(std::span<const std::string>) {
  return [](vl::TEffectsBitmap& p) { p.Negative(); };
}
TStepWork MakeBlur(std::span<const std::string> v) {
  const double radius = ParseReal(v[0], "radius");
  return [=](vl::TEffectsBitmap& p) { p.Blur(radius); };
}
TStepWork MakeReplace(std::span<const std::string> v) {
  const auto parts = Split(v[0], ':');
  if (parts.size() != 3) BadValue("replacement (FROM:TO:TOL)", v[0]);
  const vl::TColor from = ParseColour(parts[0]), to = ParseColour(parts[1]);
  const int tolerance = ParseInt(parts[2], "tolerance");
  return [=](vl::TEffectsBitmap& p) { p.ReplaceColourAll(from, to, tolerance); };
}
TStepWork MakeFill(std::span<const std::string> v) {
  const auto parts = Split(v[0], ':');
  const auto at = parts.empty() ? std::vector<std::string>{} : Split(parts[0], ',');
  // The counts are tested before parts[1], parts[2] or at[1] is read. "10,20:#FF0000:5" splits
  // into three parts, the first of them into x 10 and y 20.
  if (parts.size() != 3 || at.size() != 2) BadValue("fill (X,Y:COLOUR:TOL)", v[0]);
  const int x = ParseInt(at[0], "x"), y = ParseInt(at[1], "y");
  const vl::TColor colour = ParseColour(parts[1]);
  const int tolerance = ParseInt(parts[2], "tolerance");
  return [=](vl::TEffectsBitmap& p) { p.FloodFill(x, y, colour, tolerance); };
}

/// The operations, looked up by switch; each new one is one more entry here.
constexpr TOperation kOperations[] = {
    {"--flip", 0, "upside down", MakeFlip},
    {"--mirror", 0, "left to right", MakeMirror},
    {"--rotate", 1, "DEG[:COLOUR]  clockwise, new area in COLOUR (white)", MakeRotate},
    {"--resize", 1, "WxH  nearest-pixel size change", MakeResize},
    {"--resample", 1, "WxH  windowed-sinc size change", MakeResample},
    {"--enlarge", 1, "WxH[:COLOUR][:centre]  larger canvas (white, top-left)", MakeEnlarge},
    {"--brightness", 1, "P  brighten by P percent (-100 .. 100)", MakeBrightness},
    {"--gamma", 1, "G  gamma correction", MakeGamma},
    {"--rgb", 1, "R,G,B  per-channel percent", MakeRgb},
    {"--greyscale", 0, "grey scale", MakeGreyScale},
    {"--negative", 0, "negative image", MakeNegative},
    {"--blur", 1, "RADIUS  Gaussian blur", MakeBlur},
    {"--replace", 1, "FROM:TO:TOL  replace a colour everywhere", MakeReplace},
    {"--fill", 1, "X,Y:COLOUR:TOL  flood fill from a point", MakeFill},
};

// Matches the whole switch exactly. The pointer refers to the constant table and stays valid for
// the whole run; null means that the name is no operation.
const TOperation* FindOperation(const std::string& name) {
  for (const TOperation& op : kOperations)
    if (name == op.Switch) return &op;
  return nullptr;
}

/// A bar on standard error while an effect runs, when that is a terminal.
void ShowProgressOnTerminal(vl::TEffectsBitmap& picture) {
  // With standard error redirected no callbacks are set, so logs get no control characters.
  if (!isatty(STDERR_FILENO)) return;
  struct TBar {
    int Count = 0;
    int Done = 0;
    // No bar has -1 filled cells, so the first step of an effect draws even when it fills none.
    int Shown = -1;
  };
  // Shared ownership keeps the counters alive after this function returns and lets the begin and
  // step callbacks work on the same ones.
  auto bar = std::make_shared<TBar>();
  picture.OnProgressBegin = [bar](vl::TEffectsBitmap*, int count) { *bar = {count, 0, -1}; };
  picture.OnProgressStep = [bar](vl::TEffectsBitmap*) {
    const int width = 40;
    // With 200 steps announced, the 55th gives 55 * 40 / 200 = 11 cells. A count of zero would
    // divide by zero and is shown as an empty bar. The minimum matters when more steps arrive than
    // were announced: beyond 40, width - filled would go negative and ask for an enormous string.
    const int filled = bar->Count > 0 ? std::min(width, ++bar->Done * width / bar->Count) : 0;
    // Redraws only when a cell is added, not on every step.
    if (filled == bar->Shown) return;
    bar->Shown = filled;
    std::fprintf(stderr, "\r[%s%s]", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str());
  };
  // Returns to the start of the line and erases it, so later messages begin on a clean line.
  picture.OnProgressEnd = [](vl::TEffectsBitmap*) { std::fputs("\r\033[K", stderr); };
}

/// The limits every picture read here is checked against; --max-pixels lowers the pixel count.
vl::TCodecLimits g_limits;

int Info(std::vector<std::string> args) {
  // Makes "info -- -in.jpg" the same as "info -in.jpg"; args is taken by value so that it can be
  // edited here.
  if (args.size() == 3 && args[1] == kEndOfOptions) args.erase(args.begin() + 1);
  if (args.size() != 2) return Usage("info takes one FILE");
  try {
    // The headers say all that is printed: the pixels are never decoded.
    const vl::TPictureHeader header = vl::ReadPictureHeader(args[1], g_limits);
    std::printf("%s %dx%d", vl::PictureFormatName(header.Format), header.Width, header.Height);
    if (header.Transparent)
      std::printf(" transparent=#%02X%02X%02X", vl::RedOf(*header.Transparent),
                  vl::GreenOf(*header.Transparent), vl::BlueOf(*header.Transparent));
    std::printf("\n");
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  return kExitOk;
}

int Convert(const std::vector<std::string>& args) {
  std::string input, output;
  std::vector<TStepWork> steps;
  bool optionsEnded = false;
  bool strip = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // After "--" even a name such as "--flip" is an INPUT. An empty argument also lands here,
      // and is later reported as a missing INPUT.
      if (optionsEnded || arg.empty() || arg[0] != '-') {
        if (!input.empty()) return Usage("more than one INPUT: " + input + ", " + arg);
        input = arg;
        continue;
      }
      if (arg == kEndOfOptions) {
        optionsEnded = true;
        continue;
      }
      if (arg == "--strip") {
        strip = true;
        continue;
      }
      if (arg == "-o") {
        if (i + 1 >= args.size()) return Usage("-o needs an OUTPUT file");
        if (!output.empty()) return Usage("-o given twice");
        // The next argument is taken as it stands, so OUTPUT may start with '-' without "--".
        output = args[++i];
        continue;
      }
      const TOperation* op = FindOperation(arg);
      if (!op) return Usage("unknown operation: " + arg);
      // args.size() - 1 - i is the number of arguments after the switch; i is below the size, so
      // the unsigned subtraction cannot wrap.
      if (args.size() - 1 - i < static_cast<std::size_t>(op->ValueCount))
        return Usage(arg + " needs " + std::to_string(op->ValueCount) + " value(s)");
      // Bad values throw here, before any file has been touched.
      steps.push_back(op->Make(std::span(args).subspan(i + 1, op->ValueCount)));
      // Steps over the values so that they are not read as switches: in "--brightness -20" the -20
      // belongs to the operation.
      i += op->ValueCount;
    }
  } catch (const TUsageError& e) {
    return Usage(e.Message);
  }
  if (input.empty()) return Usage("no INPUT given");
  if (output.empty()) return Usage("no OUTPUT given (-o OUTPUT)");
  // Checked before the input is read; the message is the picture's own plus what is accepted.
  if (const std::string ext = vl::UpperExtensionOf(output); !vl::SaveFormatOfExtension(ext))
    return Failed("Unknown picture format :" + ext + AcceptedOutputs());
  try {
    // A picture beyond the limits is refused by its header, before anything is allocated.
    vl::ReadPictureHeader(input, g_limits);
    vl::TEffectsBitmap picture;
    picture.LoadFromFile(input);
    // The callbacks must be set before the steps run, or the effects would have nothing to report
    // to.
    ShowProgressOnTerminal(picture);
    for (const TStepWork& step : steps)
      step(picture);
    // Read before the write: when OUTPUT names the same file as INPUT, the original's metadata
    // would be gone afterwards.
    const vl::TPictureMetadata metadata =
        strip ? vl::TPictureMetadata{} : vl::ReadPictureMetadata(input);
    vl::WritePictureFile(picture, output, metadata);
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler has to come first for this message to
    // be used.
    return Failed("Not enough memory to work on \"" + input + "\".");
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  return kExitOk;
}

/// Takes "--threads N" out of the arguments, wherever it stands, and applies it.
bool TakeThreadsOption(std::vector<std::string>& args, std::string& problem) {
  // Stops at "--", so a file called "--threads" can still be named after it.
  for (std::size_t i = 0; i < args.size() && args[i] != kEndOfOptions; ++i) {
    if (args[i] != "--threads") continue;
    if (i + 1 >= args.size()) {
      problem = "--threads needs a number";
      return false;
    }
    try {
      const int threads = ParseInt(args[i + 1], "thread count");
      if (threads < 1) BadValue("thread count", args[i + 1]);
      // Applied at once, so when the option is repeated the last one counts.
      vl::SetParallelThreadCount(threads);
    } catch (const TUsageError& e) {
      // Caught here because main calls this function outside any try block.
      problem = e.Message;
      return false;
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    // The next argument has moved into position i, and the loop's ++i must land on it again. At i
    // = 0 the unsigned index wraps round and the increment brings it back to 0.
    --i;
  }
  return true;
}

/// Takes "--max-pixels N" out of the arguments, wherever it stands: pictures of more pixels
/// are refused.
bool TakeMaxPixelsOption(std::vector<std::string>& args, std::string& problem) {
  for (std::size_t i = 0; i < args.size() && args[i] != kEndOfOptions; ++i) {
    if (args[i] != "--max-pixels") continue;
    if (i + 1 >= args.size()) {
      problem = "--max-pixels needs a number";
      return false;
    }
    // Refers to an element of args, so it must not be used after the erase below.
    const std::string& text = args[i + 1];
    // 64 bits, because a count such as 3000000000 does not fit the int that ParseInt returns.
    std::int64_t pixels = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pixels);
    if (error != std::errc() || end != text.data() + text.size() || pixels < 1) {
      problem = "bad pixel count: '" + text + "'";
      return false;
    }
    // The built-in maximum caps the value, so the option can lower the limit but not lift it above
    // that.
    g_limits.MaxPixels = std::min(pixels, vl::kMaxPicturePixels);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    --i;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name, so args[0] is the command word, a switch or INPUT.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Both options are removed before args[0] is looked at, so "--threads 2 info a.jpg" still finds
  // "info" first.
  if (std::string problem; !TakeThreadsOption(args, problem)) return Usage(problem);
  if (std::string problem; !TakeMaxPixelsOption(args, problem)) return Usage(problem);
  if (args.empty()) return Usage("no command given");
  if (args[0] == "--help" || args[0] == "-h") {
    // Help that was asked for goes to standard output with exit code 0; after a mistake the usage
    // text goes to standard error.
    std::fputs(UsageText().c_str(), stdout);
    for (const TOperation& op : kOperations)
      std::printf("  %-14s %s\n", op.Switch, op.Help);
    std::printf("  %-14s %s\n", "--threads", "N  worker threads (default: all cores); anywhere");
    std::printf("  %-14s %s\n", "--max-pixels", "N  refuse pictures of more pixels; anywhere");
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::puts("vermilux-cli 2.2.7");
    return kExitOk;
  }
  // The command words win over file names: a picture called "info" can be converted by putting
  // "--" before it.
  if (args[0] == "info") return Info(args);
  if (args[0] == "thumbs") return vlcli::Thumbs(args);
  // A conversion may start with a switch, as in "--flip in.jpg -o out.bmp", so these are let
  // through before other dashed words are refused as unknown commands.
  const bool convertOption =
      args[0] == kEndOfOptions || args[0] == "-o" || FindOperation(args[0]) != nullptr;
  if (!args[0].empty() && args[0][0] == '-' && !convertOption)
    return Usage("unknown command: " + args[0]);
  return Convert(args);
}
