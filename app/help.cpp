// The help screen: how to call the utility and the four standard ports, from row 5 down;
// after unusable arguments first a prompt that waits for one key.
#include "app/hook.h"
#include "platform/console.h"

namespace zed {

namespace {
constexpr Text kPrompt = text_of("                            Press any key for help");
// The prompt is blanked with its own leading blanks, 28 and then 22 of them: 50 blanks.
constexpr uint16_t kPromptIndent = 28;
static_assert(kPrompt.length == 50 && kPrompt.length - kPromptIndent <= kPromptIndent);

constexpr Text kHelpRows[] = {
    text_of(" Calling syntax:   ZED <PORT> <IRQ> <X>"),
    text_of(""),
    text_of(" <PORT> (required): "),
    text_of("                         COM1          -- any COM port (1 - 4)"),
    text_of("                         H3E8          -- any HEX port address"),
    text_of("                         1016          -- DECIMAL port address"),
    text_of(""),
    text_of(" <IRQ> (not required if you use COM1 thru 4 - see defaults)"),
    text_of(""),
    text_of("      I3            -- any valid IRQ  (1 - 7)"),
    text_of(""),
    text_of(" X   (optional)     -- restores ON HOOK condition"),
    text_of(""),
    text_of(" ZED defaults:  Name  Hex addr  IRQ       Name  Hex Addr  IRQ"),
};
constexpr Text kRuleIndent = text_of("                ");
constexpr Text kRule =
    text_of("\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD");
constexpr Text kRuleGap = text_of("      ");
constexpr Text kPortRows[] = {
    text_of("                COM1    H3F8     4        COM2    H2F8     3 "),
    text_of("                COM3    H3E8     5        COM4    H2E8     7 "),
    text_of(""),
};
// The second rule starts after 16 + 20 + 6 = 42 characters, just where COM2 and COM4 begin in
// kPortRows, so a change of width means moving those columns too.
static_assert(kRuleIndent.length == 16 && kRule.length == 20 && kRuleGap.length == 6);

constexpr int16_t kPromptFg = 15;  // bright white
constexpr int16_t kTextFg = 7;     // light grey
constexpr int16_t kTextBg = 0;     // black
}  // namespace

void show_help(bool with_prompt) {
  if (with_prompt) {
    move_cursor(5, 1);
    set_colours(kPromptFg, kTextBg);
    show_text(kPrompt);
    while (poll_key().length == 0) {
    }
    move_cursor(5, 1);
    set_colours(kTextFg, kTextBg);
    write_text(Text{kPrompt.bytes, kPromptIndent});
    write_text(Text{kPrompt.bytes, static_cast<uint16_t>(kPrompt.length - kPromptIndent)});
  }

  move_cursor(5, 1);
  for (Text row : kHelpRows) write_line(row);
  write_text(kRuleIndent);
  write_text(kRule);
  write_text(kRuleGap);
  write_line(kRule);
  for (Text row : kPortRows) write_line(row);
  terminate();
}

}  // namespace zed
