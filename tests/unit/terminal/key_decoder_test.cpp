/*
 * Feeds terminal bytes to KeyDecoder and checks the PC keys that come out. The tables hold
 * complete sequences from several terminal families, each of which must give exactly one key. The
 * tests after them cover what a table cannot: bursts, input split across reads, characters without
 * a usable code, and broken or overlong sequences. Feed appends keys and may hold back an
 * unfinished sequence, which waiting reports; Expire settles it when no more bytes come, and Clear
 * forgets it. Characters that had to be dropped are counted until TakeDropped collects them.
 */
#include "platform/terminal/key_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace mirvadex::platform {

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of Key and
// not in the unnamed one below. It prints numbers because ch may be a control character, and sets
// the stream back to decimal afterwards.
void PrintTo(const Key& key, std::ostream* os) {
  *os << "Key{ch=" << int{key.ch} << ", scan=0x" << std::hex << int{key.scan} << std::dec << "}";
}

namespace terminal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// For complete input only: it uses a fresh decoder and never calls Expire, so a lone Esc would
// fail the check on waiting. Tests of unfinished input keep a decoder of their own.
std::vector<Key> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes, keys);
  EXPECT_FALSE(decoder.waiting()) << "still waiting after a complete sequence";
  return keys;
}

// Takes an int so that both character literals and codes such as 0xC4 can be given; a literal
// above 0x7F would be negative where char is signed, and the cast brings it back to the byte.
Key Ch(int c) { return Key::Char(static_cast<std::uint8_t>(c)); }
Key Ext(std::uint8_t s) { return Key::Extended(s); }

struct Case {
  const char* name;
  // A view rather than a C string, because the CtrlAt case is a single NUL byte and needs its
  // length given.
  std::string_view bytes;
  // Function keys are written as an offset from F1 of their group: kCtrlF1 + 2 is Ctrl-F3 and
  // kShiftF1 + 9 is Shift-F10. F11 and F12 do not follow on from F10 and have constants of their
  // own.
  Key key;
};

// GoogleTest appends this to the test's name, so it must be letters and digits and unique within
// one table. Enter or CtrlC can appear in two tables because each table has its own prefix.
std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

// Shared by all the tables below. In the xterm and kitty forms the modifier parameter is 1 plus
// Shift 1, Alt 2 and Ctrl 4: "1;5D" has 5 - 1 = 4, so Ctrl with Left, and "1;7P" has 7 - 1 = 6, so
// Ctrl and Alt with F1. rxvt changes the final byte instead: "^" for Ctrl, "$" for Shift, "@" for
// both.
class Sequences : public ::testing::TestWithParam<Case> {};

// Expects exactly one key, so bytes of a sequence that leak out as characters fail the case as
// surely as a wrong key does.
TEST_P(Sequences, DecodeToThePcKey) { EXPECT_THAT(Decode(GetParam().bytes), ElementsAre(GetParam().key)); }

// Plain bytes in raw mode.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Sequences,
    ::testing::Values(Case{"Enter", "\r", Ch(13)}, Case{"Del", "\x7f", Ch(8)}, Case{"Bs", "\b", Ch(8)},
                      Case{"Tab", "\t", Ch(9)}, Case{"CtrlA", "\x01", Ch(1)}, Case{"CtrlC", "\x03", Ch(3)},
                      Case{"CtrlZ", "\x1a", Ch(26)}, Case{"CtrlBackslash", "\x1c", Ch(28)},
                      Case{"CtrlS", "\x13", Ch(19)}, Case{"CtrlJ", "\n", Ch(10)},
                      Case{"CtrlAt", std::string_view("\0", 1), Ext(0x03)}, Case{"Letter", "a", Ch('a')}),
    CaseName);

// xterm, VTE, tmux and screen: CSI and SS3 with xterm's modifier parameter.
INSTANTIATE_TEST_SUITE_P(
    Xterm, Sequences,
    ::testing::Values(
        Case{"Up", "\x1b[A", Ext(scan::kUp)}, Case{"Down", "\x1b[B", Ext(scan::kDown)},
        Case{"Right", "\x1b[C", Ext(scan::kRight)}, Case{"Left", "\x1b[D", Ext(scan::kLeft)},
        Case{"AppUp", "\x1bOA", Ext(scan::kUp)}, Case{"Home", "\x1b[H", Ext(scan::kHome)},
        Case{"End", "\x1b[F", Ext(scan::kEnd)}, Case{"AppHome", "\x1bOH", Ext(scan::kHome)},
        Case{"Ins", "\x1b[2~", Ext(scan::kIns)}, Case{"Delete", "\x1b[3~", Ext(scan::kDel)},
        Case{"PgUp", "\x1b[5~", Ext(scan::kPgUp)}, Case{"PgDn", "\x1b[6~", Ext(scan::kPgDn)},
        Case{"F1", "\x1bOP", Ext(scan::kF1)}, Case{"F4", "\x1bOS", Ext(0x3E)},
        Case{"F5", "\x1b[15~", Ext(0x3F)}, Case{"F6", "\x1b[17~", Ext(0x40)},
        Case{"F10", "\x1b[21~", Ext(scan::kF10)}, Case{"F11", "\x1b[23~", Ext(scan::kF11)},
        Case{"F12", "\x1b[24~", Ext(scan::kF12)}, Case{"CtrlLeft", "\x1b[1;5D", Ext(scan::kCtrlLeft)},
        Case{"CtrlRight", "\x1b[1;5C", Ext(scan::kCtrlRight)},
        Case{"ShiftLeft", "\x1b[1;2D", Ext(scan::kLeft)}, Case{"CtrlHome", "\x1b[1;5H", Ext(scan::kCtrlHome)},
        Case{"CtrlEnd", "\x1b[1;5F", Ext(scan::kCtrlEnd)},
        Case{"CtrlPgUp", "\x1b[5;5~", Ext(scan::kCtrlPgUp)},
        Case{"CtrlPgDn", "\x1b[6;5~", Ext(scan::kCtrlPgDn)}, Case{"ShiftTab", "\x1b[Z", Ext(scan::kShiftTab)},
        Case{"ShiftF1", "\x1b[1;2P", Ext(scan::kShiftF1)},
        Case{"CtrlF3", "\x1b[1;5R", Ext(scan::kCtrlF1 + 2)},
        Case{"AltF4", "\x1b[1;3S", Ext(scan::kAltF1 + 3)},
        Case{"ShiftF5", "\x1b[15;2~", Ext(scan::kShiftF1 + 4)},
        Case{"CtrlF10", "\x1b[21;5~", Ext(scan::kCtrlF1 + 9)},
        Case{"AltF12", "\x1b[24;3~", Ext(scan::kAltF12)},
        Case{"ShiftF11", "\x1b[23;2~", Ext(scan::kShiftF11)},
        Case{"CtrlF12", "\x1b[24;5~", Ext(scan::kCtrlF12)},
        // Alt wins over Ctrl, as in the BIOS.
        Case{"CtrlAltF1", "\x1b[1;7P", Ext(scan::kAltF1)},
        Case{"OldXtermCtrlLeft", "\x1bO5D", Ext(scan::kCtrlLeft)},
        Case{"ModifyOtherKeysCtrlA", "\x1b[27;5;97~", Ch(1)}),
    CaseName);

// kitty's CSI u forms.
INSTANTIATE_TEST_SUITE_P(Kitty, Sequences,
                         ::testing::Values(Case{"Esc", "\x1b[27u", Ch(27)}, Case{"Enter", "\x1b[13u", Ch(13)},
                                           Case{"Backspace", "\x1b[127u", Ch(8)},
                                           Case{"ShiftTab", "\x1b[9;2u", Ext(scan::kShiftTab)},
                                           Case{"CtrlC", "\x1b[99;5u", Ch(3)},
                                           Case{"AltX", "\x1b[120;3u", Ext(0x2D)},
                                           Case{"Alt5", "\x1b[53;3u", Ext(0x7C)},
                                           Case{"Pause", "\x1b[57362u", Key::Break()},
                                           Case{"CtrlPause", "\x1b[57362;5u", Key::Break()},
                                           Case{"CtrlAltC", "\x1b[99;7u", Key::Break()},
                                           Case{"KeypadLeft", "\x1b[57417u", Ext(scan::kLeft)}),
                         CaseName);

// rxvt, PuTTY and the Linux console.
INSTANTIATE_TEST_SUITE_P(RxvtPuttyLinux, Sequences,
                         ::testing::Values(Case{"RxvtHome", "\x1b[7~", Ext(scan::kHome)},
                                           Case{"RxvtEnd", "\x1b[8~", Ext(scan::kEnd)},
                                           Case{"RxvtCtrlHome", "\x1b[7^", Ext(scan::kCtrlHome)},
                                           Case{"RxvtCtrlEnd", "\x1b[8^", Ext(scan::kCtrlEnd)},
                                           Case{"RxvtCtrlPgUp", "\x1b[5^", Ext(scan::kCtrlPgUp)},
                                           Case{"RxvtShiftIns", "\x1b[2$", Ext(scan::kIns)},
                                           Case{"RxvtCtrlLeft", "\x1bOd", Ext(scan::kCtrlLeft)},
                                           Case{"RxvtCtrlRight", "\x1bOc", Ext(scan::kCtrlRight)},
                                           Case{"RxvtShiftUp", "\x1b[a", Ext(scan::kUp)},
                                           Case{"RxvtCtrlF1", "\x1b[11^", Ext(scan::kCtrlF1)},
                                           Case{"RxvtShiftF11", "\x1b[23$", Ext(scan::kShiftF11)},
                                           Case{"RxvtCtrlShiftF1", "\x1b[11@", Ext(scan::kCtrlF1)},
                                           Case{"RxvtAltUp", "\x1b\x1b[A", Ext(0x98)},
                                           Case{"PuttyF1", "\x1b[11~", Ext(scan::kF1)},
                                           Case{"PuttyHome", "\x1b[1~", Ext(scan::kHome)},
                                           Case{"PuttyEnd", "\x1b[4~", Ext(scan::kEnd)},
                                           Case{"ShiftF3AsF13", "\x1b[25~", Ext(scan::kShiftF1 + 2)},
                                           Case{"ShiftF10AsF20", "\x1b[34~", Ext(scan::kShiftF1 + 9)},
                                           Case{"LinuxF1", "\x1b[[A", Ext(scan::kF1)},
                                           Case{"LinuxF5", "\x1b[[E", Ext(0x3F)}),
                         CaseName);

// Meta as an Esc prefix.
INSTANTIATE_TEST_SUITE_P(Alt, Sequences,
                         ::testing::Values(Case{"AltQ", "\x1bq", Ext(0x10)},
                                           Case{"AltShiftM", "\x1bM", Ext(0x32)},
                                           Case{"Alt1", "\x1b\x31", Ext(0x78)},
                                           Case{"Alt0", "\x1b\x30", Ext(0x81)},
                                           Case{"CtrlAltC", "\x1b\x03", Key::Break()}),
                         CaseName);

TEST(KeyDecoder, KeepsTheOrderOfABurst) {
  // The sequence ends at its final byte "D", so the "c" right after it is a letter again.
  EXPECT_THAT(Decode("ab\x1b[Dc\r"), ElementsAre(Ch('a'), Ch('b'), Ext(scan::kLeft), Ch('c'), Ch(13)));
}

TEST(KeyDecoder, MapsUtf8ToCodePage437AndDropsWhatItLacks) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // é, box drawing ─, the glyph ☺ of code 1, then € and a CJK character
  // that code page 437 lacks, then an invalid lead byte.
  decoder.Feed("\xc3\xa9\xe2\x94\x80\xe2\x98\xba\xe2\x82\xac\xe4\xb8\xad\xff!", keys);
  // The "!" after the invalid byte 0xFF shows that a bad byte costs only itself and decoding goes
  // on with the next one.
  EXPECT_THAT(keys, ElementsAre(Ch(0x82), Ch(0xC4), Ch(1), Ch('!')));
  // The count is by character, not by byte: the euro sign and the CJK character take three bytes
  // each, and with 0xFF they make 3.
  EXPECT_EQ(decoder.TakeDropped(), 3);
  // Taking the count also resets it.
  EXPECT_EQ(decoder.TakeDropped(), 0);
}

TEST(KeyDecoder, GlyphsOfEditingKeysAreNotTypedAsThoseKeys) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // ♥ is the glyph of Ctrl-C, ♪ of Enter, ← of Esc; ☻ (Ctrl-B, a word move)
  // too is an editing key. ☺ (Ctrl-A) and → (Ctrl-Z) are plain characters.
  decoder.Feed("\xe2\x99\xa5\xe2\x99\xaa\xe2\x86\x90\xe2\x98\xbb\xe2\x98\xba\xe2\x86\x92", keys);
  // A heart has code 3 in code page 437, so passing it on would act as Ctrl-C. Codes 1 and 26 come
  // through as plain characters.
  EXPECT_THAT(keys, ElementsAre(Ch(1), Ch(26)));
  // One each for the heart, the note, the left arrow and the dark face.
  EXPECT_EQ(decoder.TakeDropped(), 4);
}

TEST(KeyDecoder, WaitsForACharacterSplitAcrossReads) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // 0xE2 announces three bytes and two have come. Dropping them here would lose any character that
  // happens to straddle two reads.
  decoder.Feed("\xe2\x94", keys);
  EXPECT_TRUE(decoder.waiting());
  EXPECT_THAT(keys, IsEmpty());
  // Completes E2 94 80, which is U+2500, code 0xC4.
  decoder.Feed("\x80", keys);
  EXPECT_THAT(keys, ElementsAre(Ch(0xC4)));
  EXPECT_FALSE(decoder.waiting());
  // Cut short for good: dropped, with its beep.
  decoder.Feed("\xe2", keys);
  decoder.Expire(keys);
  // The keys from before are still in the vector, so a size of 1 means that Expire added none.
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_EQ(decoder.TakeDropped(), 1);
}

TEST(KeyDecoder, LoneEscWaitsThenCountsAsEsc) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", keys);
  // Esc is also the first byte of every escape sequence, so it cannot be reported until either
  // more bytes or Expire decide what it was.
  EXPECT_TRUE(decoder.waiting());
  EXPECT_THAT(keys, IsEmpty());
  decoder.Expire(keys);
  EXPECT_THAT(keys, ElementsAre(Ch(27)));
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // One byte at a time is the hardest split: the parameters "1" and "5" have to survive in the
  // decoder between calls.
  for (const char c : std::string_view("\x1b[1;5D")) decoder.Feed(std::string_view(&c, 1), keys);
  EXPECT_THAT(keys, ElementsAre(Ext(scan::kCtrlLeft)));
}

TEST(KeyDecoder, EscPressedTwiceGivesTwoEscs) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // A second Esc does not settle the first, since two of them can also begin Alt with an arrow, as
  // in the RxvtAltUp case.
  decoder.Feed("\x1b\x1b", keys);
  decoder.Expire(keys);
  EXPECT_THAT(keys, ElementsAre(Ch(27), Ch(27)));
}

TEST(KeyDecoder, EscOAloneIsAltO) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // Esc O also begins sequences such as the one for F1, so the decoder has to wait for a third
  // byte. If none comes, it was Alt with the letter, and 0x18 is the scan code of O.
  decoder.Feed("\x1bO", keys);
  EXPECT_TRUE(decoder.waiting());
  decoder.Expire(keys);
  EXPECT_THAT(keys, ElementsAre(Ext(0x18)));
}

TEST(KeyDecoder, SwallowsUnknownAndBrokenSequencesWhole) {
  // Unknown final, private reply, focus report, unknown number, Alt with a
  // non-letter, bracketed paste marker: none leaves stray characters.
  EXPECT_THAT(Decode("\x1b[1;5y"
                     "\x1b[?1;2c"
                     "\x1b[I"
                     "\x1b[99~"
                     "\x1b,"
                     "\x1b[200~"
                     "x"),
              ElementsAre(Ch('x')));
  // A sequence broken off by a control byte loses only itself.
  EXPECT_THAT(Decode("\x1b[12\r"), ElementsAre(Ch(13)));
  // Cut short for good: nothing at all.
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b[1;", keys);
  // Unlike a lone Esc or Esc O, this beginning is no key by itself, so giving up on it yields
  // nothing.
  decoder.Expire(keys);
  EXPECT_THAT(keys, IsEmpty());
}

TEST(KeyDecoder, SkipsAnOverlongSequenceToItsEnd) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // More parameter digits than any real key sends. The skipping has to carry over into the next
  // Feed, or the digits that follow would be typed as text.
  decoder.Feed("\x1b[" + std::string(100, '1'), keys);
  decoder.Feed(std::string(50, '2') + "~z", keys);
  // "~" closes the skipped sequence, so "z" is the first character read normally again.
  EXPECT_THAT(keys, ElementsAre(Ch('z')));
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoder, ClearForgetsAHalfSequence) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b[", keys);
  // Differs from Expire in that what was held back is discarded without being turned into keys.
  decoder.Clear();
  EXPECT_FALSE(decoder.waiting());
  // Had the "\x1b[" been kept, "q" would be taken as the final byte of that sequence and vanish.
  decoder.Feed("q", keys);
  EXPECT_THAT(keys, ElementsAre(Ch('q')));
}

}  // namespace
}  // namespace terminal
}  // namespace mirvadex::platform
