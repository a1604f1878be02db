/*
 * Starts the built command line program as a child process, waits for it to end, and returns its
 * exit status with what it wrote. runCli chooses the files that receive the two output streams,
 * hands them to the platform's spawn, and reads them only after spawn has returned, when the child
 * has finished writing. Windows uses CreateProcessW; elsewhere posix_spawn does the work, or fork
 * and execve when a memory limit is set. A status of -1 means that no exit status could be had,
 * for instance because a signal ended the child.
 */
#include "cli/run_cli.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program. Passing it on gives the child the same environment
// as the test.
extern char** environ;
#endif

namespace tessivar::testing {

namespace {

#ifdef _WIN32

std::wstring wide(const std::string& utf8) {
    return fromPathText(utf8).wstring();
}

// The quoting that CommandLineToArgvW and the C runtime undo.
std::wstring argumentText(const std::wstring& arg) {
    // An empty argument has to be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote, so they are held back until the next
        // character is known. One backslash before a quote becomes three and the quote, while the
        // one in C:\a stays single.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(backslashes * 2, L'\\');
    result.push_back(L'"');
    return result;
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    // The TRUE makes the handle inheritable; the child can use it only with this and the inherit
    // flag given to CreateProcessW.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath) {
    std::wstring program = fromPathText(TESSIVAR_CLI_PATH).wstring();
    std::wstring commandLine = argumentText(program);
    for (const std::string& a : args) {
        commandLine += L" " + argumentText(wide(a));
    }
    HANDLE in = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    int status = -1;
    // Wine under a full machine may fail a start with an internal error that a moment later goes through.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        // CreateProcessW may write into the command line buffer, so it gets the string's own
        // mutable data.
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                                 &pi) != 0;
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) {
            break;
        }
        if (!started) {
            Sleep(200);
        }
    }
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) {
            status = static_cast<int>(code);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << TESSIVAR_CLI_PATH << ": error " << GetLastError();
    }
    for (HANDLE h : {in, out, err}) {
        // A file that could not be opened left this value instead of a handle, and there is
        // nothing to close.
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    return status;
}

#else

int spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
          std::size_t memoryLimit) {
    // argv points into these strings, so the list must be complete before the pointers are taken
    // and must not change afterwards. It is also built before the fork, so the child need not
    // allocate.
    std::vector<std::string> all{TESSIVAR_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    if (memoryLimit != 0) {
        // posix_spawn cannot set a limit, so the child sets it itself between fork and exec; only
        // async-signal-safe calls there.
        const pid_t child = fork();
        if (child == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
                _exit(127);
            }
            // Limits survive execve, so this one holds for the program itself. It is set after the
            // redirections, just before the program starts.
            const rlimit limit{memoryLimit, memoryLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(127);
            }
            execve(argv[0], argv.data(), environ);
            // Reached only if execve failed. The caller sees 127 as the run's status, as it does
            // for a failed redirection or limit.
            _exit(127);
        }
        if (child < 0) {
            ADD_FAILURE() << "cannot fork";
            return -1;
        }
        int wstatus = 0;
        if (waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus)) {
            return -1;
        }
        return WEXITSTATUS(wstatus);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << TESSIVAR_CLI_PATH << ": error " << rc;
        return -1;
    }
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) {
        return -1;
    }
    return WEXITSTATUS(wstatus);
}

#endif

}  // namespace

CliRun runCli(const std::vector<std::string>& args, const CliSetting& setting) {
    TempDir capture;
    std::string outPath = setting.stdoutPath.empty() ? capture.file("stdout.txt") : setting.stdoutPath;
    std::string errPath = capture.file("stderr.txt");
    CliRun run;
#ifdef _WIN32
    run.status = spawn(args, outPath, errPath);
#else
    run.status = spawn(args, outPath, errPath, setting.memoryLimit);
#endif
    // With a path of the caller's own, standard output is not read back; it need not be a regular
    // file.
    if (setting.stdoutPath.empty()) {
        run.out = readBytes(outPath);
    }
    run.err = readBytes(errPath);
    return run;
}

}  // namespace tessivar::testing
