/*
 * Puts text through a rotor cipher that works in place and undoes itself when run again from the
 * same key. The rotors move on as characters are enciphered, so a comparison holds only if the key
 * is set again first and the texts follow in the same order.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/crypto/rotor.h"

namespace {

std::string crypt_line(std::string text) {
    rotor_crypt_text(text.data());
    return text;
}

TEST(Rotor, SameKeyTwiceGivesTheTextBack) {
    const std::string lines[] = {"Dear list members,", "", "The meeting moves to {room 12} at 10:30 ~ bring notes.",
                                 std::string(500, 'A')};
    rotor_set_key("listkey1");
    std::string enciphered[4];
    for (int i = 0; i < 4; i++) enciphered[i] = crypt_line(lines[i]);
    EXPECT_NE(enciphered[0], lines[0]);
    rotor_set_key("listkey1");
    for (int i = 0; i < 4; i++) EXPECT_EQ(crypt_line(enciphered[i]), lines[i]);
}

TEST(Rotor, OutsideTheAlphabetPassesAndDoesNotMoveTheRotors) {
    rotor_set_key("k");
    std::string plain = crypt_line("ab");
    rotor_set_key("k");
    // The literal is split because b is a hex digit and would otherwise join the \xe9 escape.
    std::string mixed = crypt_line("a\t~\xe9" "b");
    EXPECT_EQ(mixed[1], '\t');
    EXPECT_EQ(mixed[2], '~');
    EXPECT_EQ(mixed[3], '\xe9');
    // Tab, tilde and 0xE9 leave the rotors still, so the b at index 4 meets the same position as
    // the second character of "ab".
    EXPECT_EQ(std::string() + mixed[0] + mixed[4], plain);
}

TEST(Rotor, OutputStaysPrintableAndOnlyEightKeyCharactersCount) {
    std::string all;
    for (int c = 32; c <= 125; c++) all += static_cast<char>(c);
    rotor_set_key("abcdefghXYZ");
    std::string a = crypt_line(all + all);
    for (char c : a) {
        EXPECT_GE(static_cast<unsigned char>(c), 32);
        EXPECT_LE(static_cast<unsigned char>(c), 125);
    }
    rotor_set_key("abcdefgh123");
    EXPECT_EQ(crypt_line(all + all), a);
    // This key differs at the eighth character, which still counts; the earlier pair differed from
    // the ninth on.
    rotor_set_key("abcdefgX");
    EXPECT_NE(crypt_line(all + all), a);
}

TEST(Rotor, ExplicitStateAgreesWithTheProcessCipher) {
    rotor_state state;
    rotor_init(&state, "secret");
    std::string text = "Subject: hello";
    EXPECT_EQ(rotor_crypt(&state, text.data()), 14);
    rotor_set_key("secret");
    EXPECT_EQ(crypt_line("Subject: hello"), text);
}

}  // namespace
