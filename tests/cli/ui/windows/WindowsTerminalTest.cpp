// The Windows console layer over pipes, as when input and output are
// redirected: the text goes through byte for byte and nothing else is
// written (no colours, cursor moves, title or clear).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/ui/Terminal.h"

namespace qv::cli {
namespace {

// Owns both ends of a CRT pipe as file descriptors, each -1 once closed or when creation failed.
// Binary mode keeps CR LF unchanged in both directions.
class Pipe {
  public:
    Pipe() {
        int fds[2];
        if (_pipe(fds, 1 << 16, _O_BINARY) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Read() const { return read_; }
    int Write() const { return write_; }
    void CloseRead() {
        if (read_ >= 0) _close(read_);
        read_ = -1;
    }
    void CloseWrite() {
        if (write_ >= 0) _close(write_);
        write_ = -1;
    }
    // A failed assertion here returns only from Put, not from the test.
    void Put(const std::string& bytes) {
        ASSERT_EQ(_write(write_, bytes.data(), static_cast<unsigned>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }
    // The write end is closed first so _read returns 0 after the data instead of blocking.
    std::string Drain() {
        CloseWrite();
        std::string all;
        char buffer[4096];
        int n;
        while ((n = _read(read_, buffer, sizeof buffer)) > 0) all.append(buffer, n);
        return all;
    }

  private:
    int read_ = -1;
    int write_ = -1;
};

TEST(WindowsTerminal, RedirectedOutputGetsTheTextAloneByteForByte) {
    Pipe in, out;
    ASSERT_GE(in.Read(), 0);
    ASSERT_GE(out.Write(), 0);
    {
        auto terminal = Terminal::Open(in.Read(), out.Write());
        EXPECT_TRUE(terminal->IsOutputRedirected());
        EXPECT_TRUE(terminal->IsInputRedirected());

        terminal->Write("[INFO] ");
        terminal->SetForegroundColor(ConsoleColor::Green);
        EXPECT_EQ(terminal->ForegroundColor(), ConsoleColor::Green);
        terminal->Write("gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE5\xA0\xB1 \xE2\x9C\x93\n");
        terminal->ResetColor();
        EXPECT_EQ(terminal->ForegroundColor(), ConsoleColor::Default);
        // Clear, the title, the cursor and the colour write nothing on pipes, while the colour is
        // still tracked, as the checks above show.
        terminal->Clear();
        EXPECT_FALSE(terminal->SetTitle("Quirvane"));
        EXPECT_FALSE(terminal->SetCursorPosition({3, 4}));
        EXPECT_EQ(terminal->GetCursorPosition(), std::nullopt);
        terminal->Write("second line\r\n");
    }
    // Only the written text arrives, with its UTF-8 and its line ends exactly as given.
    EXPECT_EQ(out.Drain(),
              "[INFO] gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE5\xA0\xB1 \xE2\x9C\x93\nsecond line\r\n");
}

TEST(WindowsTerminal, RedirectedInputGivesWholeLinesThenTheEnd) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF", "RMRB\r\n20250308\r\n", {"RMRB", "20250308"}},
        {"LF", "y\nq\n", {"y", "q"}},
        {"last line without a break", "first\nlast", {"first", "last"}},
        {"empty lines and UTF-8", "\r\n\xE6\x98\xAF\r\n", {"", "\xE6\x98\xAF"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe in, out;
        in.Put(c.input);
        // The write end is closed so reading reaches the end once the lines run out.
        in.CloseWrite();
        auto terminal = Terminal::Open(in.Read(), out.Write());
        std::vector<std::string> lines;
        while (auto line = terminal->ReadLine()) lines.push_back(*line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(terminal->ReadLine(), std::nullopt) << "the end stays the end";
    }
}

// The write end stays open here, yet the key wait returns at once without taking any of the line.
TEST(WindowsTerminal, KeyWaitReturnsAtOnceOnRedirectedInputAndLeavesTheLines) {
    Pipe in, out;
    in.Put("Yes\r\n");
    auto terminal = Terminal::Open(in.Read(), out.Write());
    terminal->ReadKey();
    EXPECT_EQ(terminal->ReadLine(), "Yes");
}

}  // namespace
}  // namespace qv::cli
