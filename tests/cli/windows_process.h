// Runs a program on Windows with its standard streams taken from and sent to handles or files,
// as the tests of xml2html do there. Windows only.
#pragma once

#include "support.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Arg as CommandLineToArgvW and the C runtime read it back: in quotes, each backslash before a
// quote doubled and each quote escaped.
inline std::wstring QuotedArgument(const std::wstring& Arg) {
    std::wstring Quoted = L"\"";
    std::size_t Backslashes = 0;
    for (wchar_t Ch : Arg) {
        if (Ch == L'\\') {
            ++Backslashes;
            continue;
        }
        Quoted.append(Ch == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
        Backslashes = 0;
        Quoted += Ch;
    }
    Quoted.append(2 * Backslashes, L'\\');
    return Quoted + L"\"";
}

inline std::wstring WideOf(std::string_view Utf8) {
    return PathOf(Utf8).wstring();
}

// A handle that a started program inherits: a file opened for one of its streams.
class TInherited {
public:
    enum class TMode { Read, Create, Append };

    TInherited(const std::filesystem::path& Path, TMode Mode) {
        SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
        // Read access too, as a command shell opens a file it redirects to.
        Handle = ::CreateFileW(Path.c_str(),
                               Mode == TMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &Inherit,
                               Mode == TMode::Read     ? OPEN_EXISTING
                               : Mode == TMode::Create ? CREATE_ALWAYS
                                                       : OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Handle == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + Utf8Name(Path) + " for a program's stream");
        if (Mode == TMode::Append) ::SetFilePointerEx(Handle, LARGE_INTEGER{}, nullptr, FILE_END);
    }
    ~TInherited() { ::CloseHandle(Handle); }
    TInherited(const TInherited&) = delete;
    TInherited& operator=(const TInherited&) = delete;

    HANDLE Handle;
};

// Starts Program with the command line Command (Program's own name first, as Windows passes
// it) and the inheritable handles In, Out and Err as its standard streams; returns the process,
// to be waited for with WaitForExit.
inline HANDLE StartCommand(const std::string& Program, std::wstring Command, HANDLE In, HANDLE Out,
                           HANDLE Err) {
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = In;
    Startup.hStdOutput = Out;
    Startup.hStdError = Err;
    PROCESS_INFORMATION Started{};
    if (!::CreateProcessW(WideOf(Program).c_str(), Command.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, nullptr, &Startup, &Started))
        throw std::runtime_error("cannot start " + Program);
    ::CloseHandle(Started.hThread);
    return Started.hProcess;
}

// The command line of Program with the UTF-8 arguments Args.
inline std::wstring CommandLine(const std::string& Program, const std::vector<std::string>& Args) {
    std::wstring Command = QuotedArgument(WideOf(Program));
    for (const std::string& Arg : Args)
        Command.append(L" ").append(QuotedArgument(WideOf(Arg)));
    return Command;
}

inline HANDLE StartProgram(const std::string& Program, const std::vector<std::string>& Args,
                           HANDLE In, HANDLE Out, HANDLE Err) {
    return StartCommand(Program, CommandLine(Program, Args), In, Out, Err);
}

// Waits for Process to end; its exit code.
inline int WaitForExit(HANDLE Process) {
    ::WaitForSingleObject(Process, INFINITE);
    DWORD Code = 0;
    ::GetExitCodeProcess(Process, &Code);
    ::CloseHandle(Process);
    return static_cast<int>(Code);
}

struct TProgramRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs Program with Args, standard input from the file Input (NUL when empty), and standard
// output and error to files in the folder Scratch, whose contents it returns.
inline TProgramRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                              const std::filesystem::path& Input,
                              const std::filesystem::path& Scratch) {
    const std::filesystem::path OutFile = Scratch / "stdout", ErrFile = Scratch / "stderr";
    int Status;
    {
        using TMode = TInherited::TMode;
        const TInherited In(Input.empty() ? std::filesystem::path(L"NUL") : Input, TMode::Read);
        const TInherited Out(OutFile, TMode::Create), Err(ErrFile, TMode::Create);
        Status = WaitForExit(StartProgram(Program, Args, In.Handle, Out.Handle, Err.Handle));
    }
    TProgramRun Result{Status, ReadFile(OutFile), ReadFile(ErrFile)};
    std::filesystem::remove(OutFile);
    std::filesystem::remove(ErrFile);
    return Result;
}
