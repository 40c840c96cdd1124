// The real tolvane.exe generates a thousand test messages from its
// "GENDATA" dialog; the road delivers every one of them.
#include <gtest/gtest.h>


#include "tests/ui/desktop/desktop_core.h"

namespace {

TEST(TestMessageRoad, AThousandGeneratedMessagesAreAllDelivered) {
    desktop_base base;
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(335);
    HWND dialog = run.dialog("Generate a set of test messages");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window_text(GetDlgItem(dialog, 101)), "30");
    EXPECT_EQ(window_text(GetDlgItem(dialog, 102)), "\"E-Mail Administrator\" <postmaster@mail.test.example>");
    set_text(dialog, 101, "1000");
    set_text(dialog, 103, "alice@test.example");
    set_text(dialog, 104, "load ~RAND(0,1000000)~ on ~ENV(HOSTNAME)~");
    set_text(dialog, 105, "200");
    set_text(dialog, 106, "600");
    click(dialog, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }, 120000));

    const DWORD started = GetTickCount();
    ASSERT_TRUE(eventually([&] { return base.mailbox("alice").size() >= 1000; }, 480000))
        << base.mailbox("alice").size() << " of 1000 delivered";
    std::printf("1000 generated messages delivered in %lu ms\n", GetTickCount() - started);
    Sleep(3000);
    std::vector<std::string> names = base.mailbox("alice");
    EXPECT_EQ(names.size(), 1000u);
    EXPECT_TRUE(base.mailbox("bob").empty());
    // Each is a whole message from the administrator with its subject.
    for (size_t i = 0; i < names.size(); i += 97) {
        std::string text = testsupport::read_file(base.mail + "\\alice\\" + names[i]);
        EXPECT_NE(text.find("From: \"E-Mail Administrator\" <postmaster@mail.test.example>"), std::string::npos) << text;
        EXPECT_NE(text.find(" on mail.test.example\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\n\r\n"), std::string::npos) << text;
    }
    // The frame may still be writing the thousand jobs' console lines.
    EXPECT_EQ(run.close(180000), 0);
}

}  // namespace
