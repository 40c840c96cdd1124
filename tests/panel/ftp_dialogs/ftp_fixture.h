// A settings file of the FTP server as an installation has it after some
// use, for the FTP dialogs' tests: the declaration, a comment, every item
// the general settings show and items they do not, users and groups with
// options the panel does not know, one name made to break a query
// expression, CR LF line ends and the server's indentation. Tests compare
// the file after a dialog saved with this text changed in exactly the
// intended places.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace ftptest {

// Lines joined with CR LF.
inline std::string crlf(std::initializer_list<const char*> lines) {
    // The result owns a copy of every line, so the pointers in the list need to stay valid only
    // for the duration of the call.
    std::string out;
    // The last line gets its CR LF too, so the text ends with a line end. A dialog that drops or
    // adds one at the end of the file fails the comparison.
    for (const char* line : lines) out += std::string(line) + "\r\n";
    return out;
}

// A user name that would change any XPath-style expression it were put in.
inline constexpr const char* kHostileName = "o\"brien' or '1'='1 ]/[x";

// Only the Serverports item depends on port; the rest is fixed. Order matters to the tests: the
// Staff group stands before the users and anna before the second user. A search from anna's tag
// thus skips the group's options of the same names, and the first Enabled option in the text is
// the group's. Anna's group is written staff while the group is called Staff, which exercises
// matching without regard to case. Comments and ForceSsl are options the dialogs have to leave as
// they are.
inline std::string SettingsXml(int port = 21) {
    // The port line and its c_str pointer come from a temporary string, which lives until the end
    // of this full expression and so outlasts the call to crlf. Keeping the list in a variable
    // first would leave that pointer dangling. The welcome message is spread over two entries, so
    // its value contains a CR LF and loads as Hello, line end, world. The second user's name is
    // kHostileName with its quote written as an entity; apostrophes and brackets need no escape
    // inside double quotes. Whoever changes the constant has to change this line as well.
    return crlf({
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>",
        "<FileZillaServer>",
        "    <!-- kept by hand -->",
        "    <Settings>",
        ("        <Item name=\"Serverports\" type=\"string\">" + std::to_string(port) + "</Item>").c_str(),
        "        <Item name=\"Number of Threads\" type=\"numeric\">2</Item>",
        "        <Item name=\"Maximum user count\" type=\"numeric\">0</Item>",
        "        <Item name=\"Timeout\" type=\"numeric\">120</Item>",
        "        <Item name=\"No Transfer Timeout\" type=\"numeric\">600</Item>",
        "        <Item name=\"Login Timeout\" type=\"numeric\">60</Item>",
        "        <Item name=\"Initial Welcome Message\" type=\"string\">Hello",
        "world</Item>",
        "        <Item name=\"IP Bindings\" type=\"string\">*</Item>",
        "        <Item name=\"IP Filter Disallowed\" type=\"string\"/>",
        "        <Item name=\"Download Speedlimit Type\" type=\"numeric\">0</Item>",
        "        <Item name=\"Upload Speedlimit Type\" type=\"numeric\">1</Item>",
        "        <Item name=\"Download Speedlimit\" type=\"numeric\">10</Item>",
        "        <Item name=\"Upload Speedlimit\" type=\"numeric\">20</Item>",
        "        <Item name=\"Enable logging\" type=\"numeric\">1</Item>",
        "        <Item name=\"Logsize limit\" type=\"numeric\">0</Item>",
        "        <Item name=\"Logfile type\" type=\"numeric\">1</Item>",
        "        <Item name=\"Logfile delete time\" type=\"numeric\">0</Item>",
        "        <Item name=\"Allow Incoming FXP\" type=\"numeric\">0</Item>",
        "        <Item name=\"Allow outgoing FXP\" type=\"numeric\">1</Item>",
        "        <Item name=\"Autoban enable\" type=\"numeric\">0</Item>",
        "        <Item name=\"Autoban attempts\" type=\"numeric\">10</Item>",
        "        <Item name=\"Autoban time\" type=\"numeric\">1</Item>",
        "        <SpeedLimits><Download/><Upload/></SpeedLimits>",
        "    </Settings>",
        "    <Groups>",
        "        <Group Name=\"Staff\">",
        "            <Option Name=\"Bypass server userlimit\">0</Option>",
        "            <Option Name=\"User Limit\">5</Option>",
        "            <Option Name=\"IP Limit\">2</Option>",
        "            <Option Name=\"Enabled\">1</Option>",
        "            <Option Name=\"Comments\">kept</Option>",
        "            <Permissions>",
        "                <Permission Dir=\"D:\\shared\">",
        "                    <Option Name=\"FileRead\">1</Option>",
        "                    <Option Name=\"FileWrite\">0</Option>",
        "                    <Option Name=\"FileDelete\">0</Option>",
        "                    <Option Name=\"FileAppend\">0</Option>",
        "                    <Option Name=\"DirCreate\">0</Option>",
        "                    <Option Name=\"DirDelete\">0</Option>",
        "                    <Option Name=\"DirList\">1</Option>",
        "                    <Option Name=\"DirSubdirs\">1</Option>",
        "                    <Option Name=\"IsHome\">1</Option>",
        "                    <Option Name=\"AutoCreate\">0</Option>",
        "                </Permission>",
        "            </Permissions>",
        "            <SpeedLimits DlType=\"0\" DlLimit=\"30\" ServerDlLimitBypass=\"0\" UlType=\"2\" UlLimit=\"40\" ServerUlLimitBypass=\"0\">",
        "                <Download/>",
        "            </SpeedLimits>",
        "        </Group>",
        "    </Groups>",
        "    <Users>",
        "        <User Name=\"anna\">",
        "            <Option Name=\"Pass\">5ebe2294ecd0e0f08eab7690d2a6ee69</Option>",
        "            <Option Name=\"Group\">staff</Option>",
        "            <Option Name=\"Bypass server userlimit\">0</Option>",
        "            <Option Name=\"User Limit\">0</Option>",
        "            <Option Name=\"IP Limit\">0</Option>",
        "            <Option Name=\"Enabled\">1</Option>",
        "            <Option Name=\"ForceSsl\">0</Option>",
        "            <Permissions>",
        "                <Permission Dir=\"C:\\ftp\\anna\">",
        "                    <Option Name=\"FileRead\">1</Option>",
        "                    <Option Name=\"FileWrite\">1</Option>",
        "                    <Option Name=\"FileDelete\">0</Option>",
        "                    <Option Name=\"FileAppend\">1</Option>",
        "                    <Option Name=\"DirCreate\">1</Option>",
        "                    <Option Name=\"DirDelete\">0</Option>",
        "                    <Option Name=\"DirList\">1</Option>",
        "                    <Option Name=\"DirSubdirs\">1</Option>",
        "                    <Option Name=\"IsHome\">1</Option>",
        "                    <Option Name=\"AutoCreate\">1</Option>",
        "                </Permission>",
        "            </Permissions>",
        "            <SpeedLimits DlType=\"2\" DlLimit=\"77\" ServerDlLimitBypass=\"0\" UlType=\"0\" UlLimit=\"10\" ServerUlLimitBypass=\"0\"/>",
        "        </User>",
        ("        <User Name=\"o&quot;brien' or '1'='1 ]/[x\">"),
        "            <Option Name=\"Pass\">0cc175b9c0f1b6a831c399e269772661</Option>",
        "            <Option Name=\"Group\"/>",
        "            <Option Name=\"Bypass server userlimit\">1</Option>",
        "            <Option Name=\"User Limit\">3</Option>",
        "            <Option Name=\"IP Limit\">1</Option>",
        "            <Option Name=\"Enabled\">0</Option>",
        "            <Permissions/>",
        "            <SpeedLimits DlType=\"7\" DlLimit=\"5\" ServerDlLimitBypass=\"1\" UlType=\"1\" UlLimit=\"6\" ServerUlLimitBypass=\"1\"/>",
        "        </User>",
        "    </Users>",
        "</FileZillaServer>",
    });
}

// text with the first occurrence of from after the first occurrence of
// anchor replaced by to; fails the test when either is missing.
inline std::string Changed(const std::string& text, const std::string& anchor, const std::string& from,
                           const std::string& to) {
    // Two searches, the second starting where the first one hit. With the text a=1 b=1, the anchor
    // b, from 1 and to 2, the anchor is found at 4 and from at 6, which gives a=1 b=2; the earlier
    // 1 is not touched. Only one place changes per call, so several edits are made by passing the
    // result on to the next call.
    const std::size_t at = text.find(anchor);
    // A gtest ASSERT returns without a value and cannot stand in a function that returns a string.
    // The failure is therefore recorded with EXPECT and the function leaves by an ordinary return.
    EXPECT_NE(at, std::string::npos) << "no " << anchor;
    // Giving back the text unchanged lets the caller go on to its comparison, and only the missing
    // anchor is reported, not from as well.
    if (at == std::string::npos) return text;
    // The search begins at the first character of the anchor, not behind it, so from may be part
    // of the anchor. The tests use this: the anchor holds the last closing User tag together with
    // the closing Users tag, and from is only the second of the two.
    const std::size_t where = text.find(from, at);
    EXPECT_NE(where, std::string::npos) << "no " << from << " after " << anchor;
    // Without this return, npos plus the length of from would wrap round to a small number, and
    // the last line would append nearly the whole text a second time.
    if (where == std::string::npos) return text;
    // When from is the very end of the text, the second substr starts exactly at size(), which is
    // allowed and gives an empty string.
    return text.substr(0, where) + to + text.substr(where + from.size());
}

}  // namespace ftptest
