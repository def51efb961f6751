// The browser's pipes on Windows: two anonymous pipes whose browser ends are inherited,
// and only those (the handle list of the start-up attributes), named to it by
// --remote-debugging-io-pipes=<read>,<write>, the handle values being the same in the
// child. The browser runs in a job that ends with the host's handle to it.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <thread>
#include <vector>

#include "platform/pipes.h"
#include "platform/platform.h"
#include "platform/win32.h"

namespace platform {

using win32::Handle;
using win32::wide;

struct BrowserPipe::State {
  Handle job, process;
  Handle out;  // what the browser reads
  Handle in;   // what the browser writes
};

namespace {

// A pipe whose one end (the browser's) is inheritable, the other not.
bool makePipe(Handle& read, Handle& write, bool childReads) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  read.reset(r);
  write.reset(w);
  return SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0) != 0;
}

std::string handleText(HANDLE h) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)));
}

}  // namespace

std::unique_ptr<BrowserPipe> BrowserPipe::start(const std::vector<std::string>& given,
                                                bool hidden) {
  if (given.empty()) return nullptr;
  auto state = std::make_unique<State>();
  Handle childRead, childWrite;
  if (!makePipe(childRead, state->out, true) || !makePipe(state->in, childWrite, false))
    return nullptr;
  std::vector<std::string> args = given;
  args.push_back("--remote-debugging-pipe");
  args.push_back("--remote-debugging-io-pipes=" + handleText(childRead.get()) + "," +
                 handleText(childWrite.get()));
  std::wstring line = wide(windowsCommandLine(args));

  HANDLE inherited[2] = {childRead.get(), childWrite.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> list(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return nullptr;
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                inherited, sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.lpAttributeList = attributes;
  if (hidden) {
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  state->job.reset(CreateJobObjectW(nullptr, nullptr));
  if (state->job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(state->job.get(), JobObjectExtendedLimitInformation, &info,
                            sizeof info);
  }
  PROCESS_INFORMATION pi{};
  const BOOL made =
      listed && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                                   CREATE_SUSPENDED | (hidden ? CREATE_NO_WINDOW : 0),
                               nullptr, nullptr, &si.StartupInfo, &pi);
  DeleteProcThreadAttributeList(attributes);
  if (!made) return nullptr;
  state->process.reset(pi.hProcess);
  Handle thread(pi.hThread);
  if (state->job && !AssignProcessToJobObject(state->job.get(), pi.hProcess)) state->job.reset();
  ResumeThread(thread.get());
  return std::unique_ptr<BrowserPipe>(new BrowserPipe(std::move(state)));
}

BrowserPipe::BrowserPipe(std::unique_ptr<State> state) : state_(std::move(state)) {}

BrowserPipe::~BrowserPipe() {
  // Its input closed, the browser ends by itself; the job then ends what is left.
  state_->out.reset();
  if (WaitForSingleObject(state_->process.get(), 1000) != WAIT_OBJECT_0) {
    TerminateProcess(state_->process.get(), 1);
    WaitForSingleObject(state_->process.get(), 5000);
  }
  if (state_->job) TerminateJobObject(state_->job.get(), 1);
}

bool BrowserPipe::send(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    if (!WriteFile(state_->out.get(), bytes.data(), chunk, &wrote, nullptr) || wrote == 0)
      return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

// Anonymous pipes have no waiting read with a time limit: the pipe is looked at in
// short steps until something is there.
BrowserPipe::Got BrowserPipe::receive(std::string& into, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(state_->in.get(), nullptr, 0, nullptr, &available, nullptr))
      return Got::Closed;
    if (available > 0) {
      const std::size_t old = into.size();
      into.resize(old + available);
      DWORD got = 0;
      if (!ReadFile(state_->in.get(), into.data() + old, available, &got, nullptr) || got == 0) {
        into.resize(old);
        return Got::Closed;
      }
      into.resize(old + got);
      return Got::Bytes;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Got::Nothing;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

long BrowserPipe::processId() const {
  return static_cast<long>(GetProcessId(state_->process.get()));
}

}  // namespace platform
