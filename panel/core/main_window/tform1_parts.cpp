/*
 * Connects one main window with its server control and console: timers and buttons call the form's
 * own routines, and TForm1Parts answers what server control asks of its host by going back to that
 * same form. The console log is made on first use and hands its lines to the form. A group's state
 * has no variable of its own; the font colour of its status label stores it, written by
 * ShowGroupState and read back by GroupState.
 */
#include "panel/core/main_window/tform1_parts.h"

#include "panel/core/console/memo_lines.h"
#include "panel/formkit/application.h"

namespace {

void show_if_present(TForm1& form, const wchar_t* name, bool visible) {
    if (form.has_control(name)) form.control(name).set_visible(visible);
}

}  // namespace

// Runs as the initialiser of the form's last declared member, so the timers and parts_ already
// exist here. Declared above them, it would assign to members that are not yet constructed.
TForm1::PartsBinding::PartsBinding(TForm1& f) {
    f.parts_ = std::make_shared<TForm1Parts>(f);
    f.CheckAllForRunningTimer.OnTimer = [&f] { f.CheckAllForRunningTimerTimer(); };
    f.ApacheRestartTimer.OnTimer = [&f] { f.ApacheRestartTimerTimer(); };
    f.MySQLRestartTimer.OnTimer = [&f] { f.MySQLRestartTimerTimer(); };
    f.FileZillaRestartTimer.OnTimer = [&f] { f.FileZillaRestartTimerTimer(); };
    f.TolvaneRestartTimer.OnTimer = [&f] { f.TolvaneRestartTimerTimer(); };
    f.ApacheStartButton.OnClick = [&f] { f.DoApacheStart(); };
    f.MySQLStartButton.OnClick = [&f] { f.DoMySQLStart(); };
    f.FileZillaStartButton.OnClick = [&f] { f.DoFileZillaStart(); };
    f.MailStartButton.OnClick = [&f] { f.DoTolvaneStart(); };
    const std::pair<const wchar_t*, void (TForm1::*)()> stops[] = {{L"ApacheStopButton", &TForm1::DoApacheStop},
                                                                    {L"MySQLStopButton", &TForm1::DoMySQLStop},
                                                                    {L"FileZillaStopButton", &TForm1::DoFileZillaStop},
                                                                    {L"MailStopButton", &TForm1::DoTolvaneStop}};
    // Found by name and bound only if present, so a form without one of these buttons still gets
    // built.
    for (const auto& [name, stop] : stops)
        if (f.has_control(name)) f.control(name).OnClick = [&f, stop = stop] { (f.*stop)(); };
}

void TForm1Parts::RunKonsole(const std::wstring& command_line) {
    panel::AppendMemoLine(form_.Memo1, L"");
    Console().Run(command_line);
}

panel::ConsoleLog& TForm1Parts::Console() {
    if (!console_) console_ = std::make_unique<panel::ConsoleLog>([this](const std::string& line) { form_.cmdNewLine(line); });
    return *console_;
}

std::wstring TForm1Parts::GeneralSetting(const std::wstring& key) { return form_.GetSetting(L"general", key); }

void TForm1Parts::Delay(int milliseconds) { form_.Delay(milliseconds); }

void TForm1Parts::ProcessMessages() { form_.app().process_messages(); }

panel::ServerState TForm1Parts::GroupState(panel::ServerId server) {
    const formkit::Control& label = form_.control(panel::Server(server).label);
    // A label without a font colour counts as NotSetUp. Changing the colour anywhere else would
    // therefore change the state reported here.
    return label.has_font_color() ? panel::StateFromColor(label.font_color()) : panel::ServerState::NotSetUp;
}

void TForm1Parts::ShowGroupState(panel::ServerId server, panel::ServerState state) {
    const panel::ServerInfo& info = panel::Server(server);
    formkit::Control& label = form_.control(info.label);
    label.set_font_color(panel::StateColor(state));
    label.set_text(form_.GetTranslatedString(panel::StateTextId(state)));
    const bool set_up = state != panel::ServerState::NotSetUp;
    const bool running = state == panel::ServerState::Running;
    show_if_present(form_, info.create_button, !set_up);
    show_if_present(form_, info.config_button, set_up);
    show_if_present(form_, info.start_button, set_up && !running);
    // The start button's drop-down part ("ApacheStartDrop") goes with it.
    std::wstring drop = info.start_button;
    // The name must contain "Button", or replace throws std::out_of_range. In "ApacheStartButton"
    // rfind gives 11, and the six letters from there become "Drop".
    drop.replace(drop.rfind(L"Button"), 6, L"Drop");
    show_if_present(form_, drop.c_str(), set_up && !running);
    show_if_present(form_, info.stop_button, running);
}

void TForm1Parts::SetGroupText(panel::ServerId server, const std::wstring& text) {
    // Leaves the colour alone, so GroupState still reports the earlier state while a passing text
    // is displayed.
    form_.control(panel::Server(server).label).set_text(text);
}
