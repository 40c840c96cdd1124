// The rule engine on real queue jobs: a table of rule files and messages
// with the result and the rules that fired, then the actions that change
// the message or leave files behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/store/rules/rule_engine.h"
#include "mailcore/store/rules/rule_file.h"
#include "tests/engine/queue/queue_fixture.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// The message is 142 bytes long, which decides the size conditions at 100. "Hello World" stands in
// the header and not in the body, and "Cheap Pills" the other way round, so a pattern shows which
// part was searched.
const std::string kPlain =
    "From: Ann Example <ann@far.example>\r\n"
    "To: bob@local.test\r\n"
    "Subject: Hello World\r\n"
    "X-Mailer: BulkMailer 2.0\r\n"
    "\r\n"
    "Buy Cheap Pills here\r\n"
    "second line\r\n";

// One text part and three attachments, each with its own purpose: a PDF with an upper-case
// extension, a program whose name tries to climb out of the folder, and a file named after the
// Windows device CON, which stays reserved even with an extension.
const std::string kMultipart =
    "From: ann@far.example\r\n"
    "Subject: files\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"XX\"\r\n"
    "\r\n"
    "--XX\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "see attached\r\n"
    "--XX\r\n"
    "Content-Type: application/pdf; name=\"Report.PDF\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "UERGIGJvZHk=\r\n"
    "--XX\r\n"
    "Content-Type: application/octet-stream; name=\"../../virus.exe\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "TVogYm9keQ==\r\n"
    "--XX\r\n"
    "Content-Type: application/octet-stream; name=\"CON.txt\"\r\n"
    "\r\n"
    "device\r\n"
    "--XX--\r\n";

// Copies the texts while the lock is held, so the caller can search them after the list has been
// released.
std::vector<std::string> system_texts() {
    std::vector<std::string> texts;
    EnterCriticalSection(system_message_lock());
    list_header* list = system_message_list();
    for (list_node* n = list->first; n; n = n->next) texts.push_back(static_cast<system_message*>(dlist_element(list, n))->text);
    LeaveCriticalSection(system_message_lock());
    return texts;
}

bool has_text(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts) {
        if (t.find(part) != std::string::npos) return true;
    }
    return false;
}

// The defaults are also what comes back when no job could be created. The empty fired list then
// fails any comparison with expected counts.
struct outcome {
    int result = 0;
    std::vector<int> fired;  // per record, the end record left out
    std::string data;        // the job's message afterwards
};

class RuleEngine : public queuetest::QueueTest {
protected:
    void SetUp() override {
        QueueTest::SetUp();
        // Paths in parameters start with ~A, the base directory: a
        // parameter keeps 79 characters.
        set_base_directory(dir.path().c_str());
        // Messages left by an earlier test could otherwise satisfy a search for the same text.
        clear_system_messages();
        set_system_message_limits(25, 1000);
        out = path_of("OUT");
        CreateDirectoryA(out.c_str(), nullptr);
    }
    void TearDown() override {
        clear_system_messages();
        QueueTest::TearDown();
    }

    // Loads the rules from a file, runs them on a fresh job made from the message, and collects
    // the result, the counters and the message as the rules left it. A result of 1 means the
    // message is to go, by Delete or a Move that worked; 0 means it stays.
    outcome run(const std::string& rules, const std::string& message, const char* sender = "ann@far.example",
                job_flags flags = 0) {
        // The first line of a rule file is a title and makes no record, so the counters start with
        // the first rule of the argument.
        write_file(path_of("T.RUL"), "Test rules\r\n" + rules);
        list_header list{};
        std::vector<int> dropped;
        load_rule_file(&list, path_of("T.RUL").c_str(), nullptr, &dropped);
        // A rule line the loader could not use would shift the counters, so a dropped line fails
        // the test at once.
        EXPECT_TRUE(dropped.empty()) << rules;
        job_record* job = create_job(QUEUE_CORE, sender, nullptr, flags);
        outcome o;
        if (!job) return o;
        EXPECT_EQ(add_job_recipient(job, "bob@local.test"), 1);
        EXPECT_EQ(append_job_data(job, message.data(), static_cast<int>(message.size())), 1);
        EXPECT_EQ(close_job(job), 1);
        // The job was closed after filling and is opened again, because the rules and the reading
        // below work on an open job.
        EXPECT_EQ(open_job(job), 1);
        o.result = run_rules(job, &list, nullptr);
        // The counters live in the rule records themselves, so they are collected before
        // dlist_clear empties the list.
        for (list_node* n = list.first; n; n = n->next) {
            auto* rule = static_cast<filter_rule*>(dlist_element(&list, n));
            if (rule->kind != RULE_END) o.fired.push_back(rule->fired);
        }
        char line[8192];
        rewind_job(job, 2);
        // A negative value ends the loop and 0 does not, so an empty piece would not cut the
        // message short.
        for (int n; (n = read_job_data_piece(job, line, sizeof line)) >= 0;) o.data.append(line, static_cast<size_t>(n));
        close_job(job);
        dlist_clear(&list);
        return o;
    }

    std::string out;
};

TEST_F(RuleEngine, ConditionsAndControlFlow) {
    // The space after \x01 is needed: the e of "extra" is a hexadecimal digit and would otherwise
    // join the escape. kPlain does not come from spam.example, so its hit has to come from the
    // address line, whose capitals show that case is ignored.
    write_file(path_of("VIP.TXT"), "; friends\r\n,ANN@far.example\x01 extra\r\n\\MATCH *@spam.example\r\n");
    std::string vip = path_of("VIP.TXT");
    // The fired list has one number per record, and labels keep 0. In the Call case, {1, 1, 0, 1,
    // 0} reads: Call jumps to the label, Return leads back to Exit, and Exit ends the run before
    // Delete. "Goto end" finds "Label END", so labels ignore case. A Goto without its label is
    // reported and the next rule runs, which is why that case ends in Delete with result 1. The
    // failed Move counts as fired although the message stays.
    struct Case {
        std::string rules;
        const std::string* message;
        int result;
        std::vector<int> fired;
    } cases[] = {
        // Header texts compare without regard to case; "is" takes the value.
        {"If header S contains world Delete\r\n", &kPlain, 1, {1}},
        {"If header F is \"ANN EXAMPLE <ann@FAR.example>\" Delete\r\n", &kPlain, 1, {1}},
        {"If header F is ann@far.example Delete\r\n", &kPlain, 0, {0}},
        {"If header T contains world Delete\r\n", &kPlain, 0, {0}},
        {"If header CT contains * Delete\r\n", &kPlain, 1, {1}},
        {"If not header S contains world Delete\r\n", &kPlain, 0, {0}},
        {"If expression headers matches \"X-MAILER: *bulk*\" Delete\r\n", &kPlain, 1, {1}},
        // Body patterns, like header patterns, ignore case.
        {"If expression body matches \"*cheap pills*\" Delete\r\n", &kPlain, 1, {1}},
        {"If expression body matches \"*BUY CHEAP*\" Delete\r\n", &kPlain, 1, {1}},
        {"If expression body matches \"*Hello World*\" Delete\r\n", &kPlain, 0, {0}},
        {"If expression body matches \"*ch?ap p[i]l+s*\" Delete\r\n", &kPlain, 1, {1}},
        {"If expression body matches \"*ch?ap p[o]l+s*\" Delete\r\n", &kPlain, 0, {0}},
        {"If expression both matches \"*Hello World*\" Delete\r\n", &kPlain, 1, {1}},
        {"If size > 100 Delete\r\n", &kPlain, 1, {1}},
        {"If size < 100 Delete\r\n", &kPlain, 0, {0}},
        {"If attribute 524288 Delete\r\n", &kMultipart, 1, {1}},
        {"If attribute 524288 Delete\r\n", &kPlain, 0, {0}},
        {"If attachment ExtnPart lists \".scr,.EXE\" Delete\r\n", &kMultipart, 1, {1}},
        {"If attachment NamePart contains report Delete\r\n", &kMultipart, 1, {1}},
        {"If attachment FullName matches \"*.zip\" Delete\r\n", &kMultipart, 0, {0}},
        {"If attachment ExtnPart contains exe Delete\r\n", &kPlain, 0, {0}},
        {"If ListScan @" + vip + " Delete\r\n", &kPlain, 1, {1}},
        {"If date between 1 and 5 Delete\r\n", &kPlain, 0, {0}},
        {"If not date between 1 and 5 Delete\r\n", &kPlain, 1, {1}},
        {"If colour 3 Delete\r\n", &kPlain, 0, {0}},
        {"Disabled Always Delete\r\n", &kPlain, 0, {0}},
        // AND: the second rule acts only when both hold; a failed first rule
        // passes the second over.
        {"If header S contains hello LogicalAnd\r\nIf header F contains ann Delete\r\n", &kPlain, 1, {1, 1}},
        {"If header S contains nothing LogicalAnd\r\nIf header F contains ann Delete\r\n", &kPlain, 0, {0, 0}},
        {"If header S contains hello LogicalAnd\r\nIf header F contains bob Delete\r\nAlways Exit\r\n", &kPlain, 0,
         {1, 0, 1}},
        {"Always SkipNext\r\nAlways Delete\r\n", &kPlain, 0, {1, 0}},
        {"Always Exit\r\nAlways Delete\r\n", &kPlain, 0, {1, 0}},
        {"Always Call sub\r\nAlways Exit\r\nLabel sub\r\nAlways Return\r\nAlways Delete\r\n", &kPlain, 0,
         {1, 1, 0, 1, 0}},
        {"Always Goto end\r\nAlways Delete\r\nLabel END\r\n", &kPlain, 0, {1, 0, 0}},
        {"Always Goto nowhere\r\nAlways Delete\r\n", &kPlain, 1, {1, 1}},
        // A Move whose copy fails keeps the job.
        {"Always Move \"nobody here\"\r\n", &kPlain, 0, {1}},
        {"Always Move @~A\\OUT\r\n", &kPlain, 1, {1}},
    };
    for (const Case& c : cases) {
        outcome o = run(c.rules, *c.message);
        EXPECT_EQ(o.result, c.result) << c.rules;
        EXPECT_EQ(o.fired, c.fired) << c.rules;
    }
    // The messages gather over all cases, since run does not clear them, so one look after the
    // loop covers both failures.
    EXPECT_TRUE(has_text(system_texts(), "Filter: no such label 'nowhere'"));
    EXPECT_TRUE(has_text(system_texts(), "Filter: Copy/Move, bad user 'nobody here'"));
}

TEST_F(RuleEngine, ListScanByPatternAndReplyTo) {
    write_file(path_of("BAD.TXT"), "\\MATCH *@spam.example\r\n");
    std::string rules = "If ListScan @" + path_of("BAD.TXT") + " Delete\r\n";
    // The From address is harmless and the Reply-To matches the pattern, so the scan has to look
    // at both. The next case drops the Reply-To and no longer matches.
    EXPECT_EQ(run(rules, "From: x@good.example\r\nReply-To: <y@SPAM.example>\r\n\r\nbody\r\n").result, 1);
    EXPECT_EQ(run(rules, "From: x@good.example\r\n\r\nbody\r\n").result, 0);
    // A list file that does not exist matches nothing and is reported as an empty list.
    EXPECT_EQ(run("If ListScan @" + path_of("NONE.TXT") + " Delete\r\n", kPlain).result, 0);
    EXPECT_TRUE(has_text(system_texts(), "Filter: ListScan rule referenced empty list"));
}

TEST_F(RuleEngine, LoopsAndDeepCallsStop) {
    outcome loop = run("Label top\r\nAlways Goto top\r\n", kPlain);
    EXPECT_EQ(loop.result, 0);
    EXPECT_TRUE(has_text(system_texts(), "Filter: Infinite rule processing loop detected"));
    outcome deep = run("Label sub\r\nAlways Call sub\r\nAlways Dialog \"after the calls\"\r\n", kPlain);
    // The Call rule fires eleven times: ten calls jump back to the label, and the eleventh is
    // refused with a message. Control then goes on to the next rule, which the Dialog text proves.
    EXPECT_EQ(deep.fired[1], 11);
    EXPECT_TRUE(has_text(system_texts(), "Filter: Recursion too deep."));
    EXPECT_TRUE(has_text(system_texts(), "after the calls"));
}

// The list actions take the envelope sender, never the From: line.
TEST_F(RuleEngine, ListActionsChangeTheEnvelopeSender) {
    // Both header addresses name mallory, so any use of the header instead of the envelope would
    // show in the list.
    const std::string forged = "From: mallory@evil.example\r\nReply-To: mallory@evil.example\r\n\r\nhi\r\n";
    std::string members = path_of("MEMBERS.MLF");
    // The three runs give the sender with a display name, the bare address, and an empty sender.
    // The first has to be stored as the bare address, the second must not add it again, and the
    // third must not fall back to the From line.
    run("Always AddToList @~A\\MEMBERS.MLF\r\n", forged, "Ann <ann@far.example>");
    run("Always AddToList @~A\\MEMBERS.MLF\r\n", forged, "ann@far.example");
    run("Always AddToList @~A\\MEMBERS.MLF\r\n", forged, "");
    std::string text = read_file(members);
    EXPECT_EQ(text.find("mallory"), std::string::npos) << text;
    EXPECT_EQ(text.find("# Tolvane List Membership File"), 0u) << text;
    size_t at = text.find("\nA\tann@far.example\t");
    ASSERT_NE(at, std::string::npos) << text;
    // at points to the line feed and the address starts at at + 3. Searching from at + 5 begins
    // inside that address, so a hit could only be a second entry.
    EXPECT_EQ(text.find("ann@far.example", at + 5), std::string::npos) << text;  // added once
    // Removing an address that is not a member must leave ann's entry active.
    run("Always RemoveFromList @~A\\MEMBERS.MLF\r\n", forged, "mallory@evil.example");
    EXPECT_NE(read_file(members).find("\nA\tann@far.example\t"), std::string::npos);
    run("Always RemoveFromList @~A\\MEMBERS.MLF\r\n", forged, "ann@far.example");
    // Removal keeps the line in the file and turns its leading A into D.
    EXPECT_NE(read_file(members).find("\nD\tann@far.example\t"), std::string::npos) << read_file(members);
}

// Replies go to the Reply-To address through the message builder, as new
// jobs the rules will not see again.
TEST_F(RuleEngine, RepliesToTheOriginator) {
    write_file(path_of("REPLY.TXT"), "Thank you for your message.\r\n");
    // The length 11 is given because the data begins with a zero byte, where a plain C string
    // would end: four single bytes and the seven characters of " binary".
    write_file(path_of("DATA.BIN"), std::string("\x00\x01\x02\xff binary", 11));
    // The subject already carries two reply marks in different case. The answer is expected to
    // have exactly one, and that also tells it apart from the original, whose text does not
    // contain "Subject: Re: Hello".
    const std::string message = "From: ann@far.example\r\nReply-To: Ann <answers@far.example>\r\nSubject: Re: re: Hello\r\n\r\nhi\r\n";
    run("Always SendTextFile ~A\\REPLY.TXT\r\nAlways SendBinaryFile ~A\\DATA.BIN\r\n", message);
    std::vector<std::string> replies;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path_of("*.QDF").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already delivered the first name, so the body runs before FindNextFileA
    // is asked for another.
    do {
        std::string text = read_file(path_of(found.cFileName));
        if (text.find("Subject: Re: Hello") != std::string::npos) replies.push_back(text);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    ASSERT_EQ(replies.size(), 2u);
    // The order of the directory search says nothing about which reply was made first. Sorting by
    // the presence of "Binary_Data" puts the text reply at 0 and the binary one at 1.
    std::sort(replies.begin(), replies.end(), [](const std::string& a, const std::string& b) {
        return (a.find("Binary_Data") != std::string::npos) < (b.find("Binary_Data") != std::string::npos);
    });
    EXPECT_NE(replies[0].find("Thank you for your message."), std::string::npos) << replies[0];
    EXPECT_NE(replies[0].find("answers@far.example"), std::string::npos) << replies[0];
    EXPECT_NE(replies[1].find("Binary_Data"), std::string::npos) << replies[1];
    EXPECT_NE(replies[1].find("AAEC/yBiaW5hcnk="), std::string::npos) << replies[1];
}

TEST_F(RuleEngine, SendTemplateAnswersWithTheExpandedTemplate) {
    write_file(path_of("THANKS.TPL"), "Subject: Received\r\n\r\nWe have your message about ~S.\r\n");
    // ~S in the template stands for the subject of the message being answered, here "Hello World".
    run("Always SendTemplate ~A\\THANKS.TPL\r\n", kPlain);
    std::string sent;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path_of("*.QDF").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        std::string text = read_file(path_of(found.cFileName));
        // The folder can also hold the data of the original job, so the answer is picked by a
        // phrase that is in the template and not in kPlain. Without a match sent stays empty and
        // the check below fails.
        if (text.find("We have your message") != std::string::npos) sent = text;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    EXPECT_NE(sent.find("We have your message about Hello World."), std::string::npos) << sent;
}

TEST_F(RuleEngine, SendMessageTakesItsSubjectFromTheFile) {
    write_file(path_of("ALERT.TXT"), "Subject: Disk alert\r\nThe rules saw a message.\r\n");
    // The parameter joins the recipient and the file with a colon.
    run("Always SendMessage ops@far.example:~A\\ALERT.TXT\r\n", kPlain);
    std::string sent;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path_of("*.QDF").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        std::string text = read_file(path_of(found.cFileName));
        if (text.find("Disk alert") != std::string::npos) sent = text;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    EXPECT_NE(sent.find("To: ops@far.example\r\n"), std::string::npos) << sent;
    // The file's first line becomes the subject and the body starts with the second line. The
    // check after it guards against the subject line being put in twice.
    EXPECT_NE(sent.find("Subject: Disk alert\r\n\r\nThe rules saw a message.\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("Subject: Disk alert\r\nSubject"), std::string::npos) << sent;
}

TEST_F(RuleEngine, NoFilterJobsAreLeftAlone) {
    // With this flag even an Always rule must not run, so its counter stays 0 and the message is
    // kept.
    outcome o = run("Always Delete\r\n", kPlain, "ann@far.example", JF_NOFILTER);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.fired, std::vector<int>{0});
}

TEST_F(RuleEngine, AddHeaderLeavesOneLineAtTheEndOfTheHeader) {
    outcome o = run("Always AddHeader \"X-Mailer: filtered\"\r\n", kPlain);
    // kPlain already has an X-Mailer line, and the new one replaces it instead of joining it.
    // Comparing the whole message also shows that the other lines and the body are unchanged.
    EXPECT_EQ(o.data,
              "From: Ann Example <ann@far.example>\r\nTo: bob@local.test\r\nSubject: Hello World\r\n"
              "X-Mailer: filtered\r\n\r\nBuy Cheap Pills here\r\nsecond line\r\n");
}

TEST_F(RuleEngine, InsertTextAddsTheFragmentToTheBody) {
    write_file(path_of("DISCLAIM.TXT"), "-- \r\nChecked by the filter\r\n");
    outcome o = run("If header S contains hello InsertText ~A\\DISCLAIM.TXT\r\n", kPlain);
    // Adding 4 skips the two line ends that close the header, so the comparison starts with the
    // body. The fragment follows after one blank line.
    EXPECT_EQ(o.data.substr(o.data.find("\r\n\r\n") + 4),
              "Buy Cheap Pills here\r\nsecond line\r\n\r\n-- \r\nChecked by the filter\r\n");
}

TEST_F(RuleEngine, ExtractAppendAndCopy) {
    std::string file = out + "\\extract.txt";
    // None of the three actions ends the run, so Append finds the file Extract has just written,
    // and it ends up holding the message twice.
    run("Always Extract ~A\\OUT\\extract.txt\r\nAlways Append ~A\\OUT\\extract.txt\r\nAlways Copy @~A\\OUT\r\n", kPlain);
    EXPECT_EQ(read_file(file), kPlain + kPlain);
    WIN32_FIND_DATAA found;
    // The engine picks the name of the copy, so it is found by its extension.
    HANDLE h = FindFirstFileA((out + "\\*.CNM").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    EXPECT_EQ(read_file(out + "\\" + found.cFileName), kPlain);
}

TEST_F(RuleEngine, SaveAttachmentStaysInItsFolderAndNeverOverwrites) {
    // The name is taken before the rule runs, so the attachment has to go to virus-1.exe and leave
    // the old content alone.
    write_file(out + "\\virus.exe", "already here");
    // One rule acts on every attachment its list matches. The PDF is saved, the program is saved
    // without the path in its name, and CON.txt matches by extension but is refused because of its
    // device name.
    run("If attachment ExtnPart lists \".exe,.txt,.pdf\" SaveAttmt @~A\\OUT\r\n", kMultipart);
    EXPECT_EQ(read_file(out + "\\virus.exe"), "already here");
    EXPECT_EQ(read_file(out + "\\virus-1.exe"), "MZ body");
    EXPECT_EQ(read_file(out + "\\Report.PDF"), "PDF body");
    EXPECT_FALSE(testsupport::file_exists(path_of("virus.exe")));
    EXPECT_TRUE(has_text(system_texts(), "SaveAttmt refused to save 'CON.txt'"));
}

TEST_F(RuleEngine, DeleteAttachmentRemovesOnlyTheMatchingParts) {
    outcome o = run("If attachment ExtnPart lists \".exe\" DeleteAttmt\r\n", kMultipart);
    // The encoded body of the program must be gone, while the PDF and the text part, which the
    // condition does not match, stay in the message.
    EXPECT_EQ(o.data.find("TVogYm9keQ=="), std::string::npos) << o.data;
    EXPECT_NE(o.data.find("UERGIGJvZHk="), std::string::npos) << o.data;
    EXPECT_NE(o.data.find("see attached"), std::string::npos);
}

}  // namespace
