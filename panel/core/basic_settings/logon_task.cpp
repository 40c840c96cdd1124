/*
 * Finds, registers and deletes a logon task through Task Scheduler's COM interface. The three
 * public operations share one frame, with_root_folder, which sets up COM, connects, opens the root
 * folder and hands it to a small function with the actual step. Errors travel as text: an empty
 * string is success, anything else is a message ready to show. Registration passes the whole task
 * as XML, built by LogonTaskXml.
 */
#include "panel/core/basic_settings/logon_task.h"

#include <windows.h>
#include <objbase.h>
#include <taskschd.h>

#include <cstdio>
#include <functional>

#include "panel/core/com/com_handles.h"

namespace panel {
namespace {

// Builds one line from the step, the system's message and the code, for example "Task Scheduler:
// Access is denied.   (0x80070005)" on an English Windows.
std::wstring failure(const wchar_t* step, HRESULT hr) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and expects the address of the pointer in
    // place of a buffer, hence the cast. If it knows no message for the code, text stays null and
    // the code alone has to explain the failure.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    std::wstring out = std::wstring(step) + L": " + (text ? text : L"") + L" (" + code + L")";
    if (text) LocalFree(text);
    // System messages end in a line break, which would split the line before the code.
    for (wchar_t& c : out)
        if (c == L'\r' || c == L'\n') c = L' ';
    return out;
}

// Runs `work` on Task Scheduler's root folder, COM set up for this thread
// for the time of the call when the thread had not done so.
std::wstring with_root_folder(const std::function<std::wstring(ITaskFolder&)>& work) {
    // This may fail because the thread already runs COM in another mode; COM is usable then all
    // the same, so the result is not treated as an error here. It only decides whether
    // CoUninitialize is owed.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring result;
    {
        // The inner block makes the COM references go before CoUninitialize below; releasing an
        // interface after COM has been shut down on the thread can crash. Within the block root is
        // released before service.
        ComRef<ITaskService> service;
        ComRef<ITaskFolder> root;
        VARIANT none;
        VariantInit(&none);
        Bstr root_path(L"\\");
        HRESULT hr = CoCreateInstance(__uuidof(TaskScheduler), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                                      reinterpret_cast<void**>(service.out()));
        // Each step runs only if the one before it succeeded, so work never sees a missing folder,
        // and the first failure is the one reported.
        if (FAILED(hr))
            result = failure(L"Task Scheduler", hr);
        else if (FAILED(hr = service->Connect(none, none, none, none)))
            result = failure(L"Task Scheduler", hr);
        else if (FAILED(hr = service->GetFolder(root_path.b, root.out())))
            result = failure(L"Task Scheduler", hr);
        else
            result = work(*root.p);
    }
    // Balances only a successful CoInitializeEx, S_FALSE (already initialized) included. After a
    // failed one an extra call would take away the COM set-up of the thread's owner.
    if (SUCCEEDED(init)) CoUninitialize();
    return result;
}

// Goes through the input once, so the ampersands it inserts are not escaped again: "C:\A&B\x.exe"
// with its quotes becomes &quot;C:\A&amp;B\x.exe&quot;.
std::wstring xml_text(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
            case L'&': out += L"&amp;"; break;
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'"': out += L"&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The well-known SID of the built-in Administrators group. The group's name differs with the
// language of Windows, the SID does not.
constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";

}  // namespace

// The Actions element's Context must equal the Principal's id, as that is what ties the command to
// the group and its run level. IgnoreNew keeps a second logon from starting another instance while
// the task still runs. The command is escaped here, so callers pass it plain.
std::wstring LogonTaskXml(const std::wstring& command) {
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
           L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           L"  <RegistrationInfo><Description>Starts the Vantora control panel when an administrator logs on."
           L"</Description></RegistrationInfo>\r\n"
           L"  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
           L"  <Principals><Principal id=\"Administrators\"><GroupId>" +
           std::wstring(kAdministrators) +
           L"</GroupId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>\r\n"
           L"  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
           L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
           L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
           L"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit><Enabled>true</Enabled></Settings>\r\n"
           L"  <Actions Context=\"Administrators\"><Exec><Command>" +
           xml_text(command) + L"</Command></Exec></Actions>\r\n</Task>\r\n";
}

// Any failure, even one to reach Task Scheduler, counts as "no task"; the text from
// with_root_folder is dropped.
bool LogonTaskExists(const std::wstring& name) {
    bool exists = false;
    with_root_folder([&](ITaskFolder& root) {
        ComRef<IRegisteredTask> task;
        Bstr task_name(name);
        exists = SUCCEEDED(root.GetTask(task_name.b, task.out()));
        return std::wstring();
    });
    return exists;
}

std::wstring RegisterLogonTask(const std::wstring& name, const std::wstring& command) {
    return with_root_folder([&](ITaskFolder& root) {
        ComRef<IRegisteredTask> task;
        Bstr task_name(name), xml(LogonTaskXml(command));
        VARIANT none;
        VariantInit(&none);
        // User and password stay empty because TASK_LOGON_GROUP takes the group from the XML's
        // principal. CREATE_OR_UPDATE makes a repeated save overwrite the task and not fail on the
        // existing name.
        const HRESULT hr = root.RegisterTask(task_name.b, xml.b, TASK_CREATE_OR_UPDATE, none, none, TASK_LOGON_GROUP,
                                             none, task.out());
        return FAILED(hr) ? failure(L"Task Scheduler", hr) : std::wstring();
    });
}

std::wstring DeleteLogonTask(const std::wstring& name) {
    return with_root_folder([&](ITaskFolder& root) {
        Bstr task_name(name);
        const HRESULT hr = root.DeleteTask(task_name.b, 0);
        // A task that was not there is the wanted end state, so saving with the box clear works
        // whether or not autostart was ever on.
        if (SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return std::wstring();
        return failure(L"Task Scheduler", hr);
    });
}

}  // namespace panel
