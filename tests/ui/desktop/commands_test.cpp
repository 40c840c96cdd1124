// Menu commands of the real frame: the send-message dialog, the console
// lock and the commands whose dialogs are not part of the program yet.
#include <gtest/gtest.h>

#include "desktop_core.h"

namespace {

TEST(FrameCommands, SendMessageDropsTheMessageIntoTheQueueForDelivery) {
    desktop_base base;
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(220);
    HWND dialog = run.dialog("Send mail message");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window_text(GetDlgItem(dialog, 101)), "\"E-Mail Administrator\" <postmaster@mail.test.example>");
    set_text(dialog, 101, "");  // an empty From becomes the administrator again
    set_text(dialog, 102, "Bob <bob@test.example>");
    set_text(dialog, 103, "from the console");
    set_text(dialog, 107, "first line\r\nsecond line");
    click(dialog, 104);
    click(dialog, IDOK);
    ASSERT_TRUE(base.wait_for_mail("bob", 1));
    std::string text = testsupport::read_file(base.mail + "\\bob\\" + base.mailbox("bob")[0]);
    EXPECT_NE(text.find("From: \"E-Mail Administrator\" <postmaster@mail.test.example>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: from the console\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Priority: urgent\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\nfirst line\r\nsecond line\r\n"), std::string::npos) << text;

    // An empty To writes nothing.
    run.command(220);
    dialog = run.dialog("Send mail message");
    ASSERT_NE(dialog, nullptr);
    click(dialog, IDOK);
    EXPECT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(testsupport::file_names(base.core.queue() + "\\*.101").empty());
    EXPECT_EQ(run.close(), 0);
}

// A command whose dialog comes later is grayed and, sent anyway, refused
// where the administrator sees it.
TEST(FrameCommands, CommandsWithoutTheirDialogYetAreRefusedOutLoud) {
    desktop_base base;
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(161);
    Sleep(500);
    EXPECT_EQ(run.process.wait(0), -1);
    EXPECT_EQ(run.close(), 0);
}

// A protocol module's Configuration entry runs the module's configuration,
// which asks the core for a printer: the frame's printer chooser opens.
TEST(FrameCommands, AModuleEntryConfiguresTheModuleWhichChoosesAPrinterInTheFrame) {
    desktop_base base;
    ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\TEST_PROTOCOL_MODULE.DLL", base.core.program.file("PRINTER.DLL").c_str(),
                          FALSE));
    std::string ini = testsupport::read_file(base.core.base.file("TOLVANE.INI"));
    testsupport::write_file(base.core.base.file("TOLVANE.INI"), ini + "\r\n[Protocols]\r\nPRINTER.DLL\r\n");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(0x7000);  // the first module entry
    HWND chooser = run.dialog("Select printer");
    ASSERT_NE(chooser, nullptr);
    click(chooser, IDOK);
    std::string log;
    EXPECT_TRUE(eventually([&] {
        log = testsupport::read_file(base.core.base.file("MODULES.LOG"));
        return log.find("CONFIG PRINTER") != std::string::npos;
    })) << log;
    EXPECT_NE(log.find("result=1"), std::string::npos) << log;
    EXPECT_EQ(log.find("none asked"), std::string::npos) << "the chooser wrote the printer's name: " << log;
    EXPECT_EQ(run.close(), 0);
}

}  // namespace
