// What the tests that run xml2html as a user would share: quoting a word for a shell, running a
// script, and starting the program with every signal at its default. POSIX systems only.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

// Arg as one word of a shell script, whatever it holds.
inline std::string Quote(const std::string& Arg) {
    std::string Quoted = "'";
    for (char Ch : Arg)
        Quoted += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
    return Quoted + "'";
}

// Runs Script with sh; returns its standard output, with standard error in it.
inline std::string Shell(const std::string& Script) {
    const std::string Command = "sh -c " + Quote(Script) + " 2>&1";
    std::string Output;
    if (std::FILE* Pipe = ::popen(Command.c_str(), "r")) {
        char Block[4096];
        for (std::size_t Got; (Got = std::fread(Block, 1, sizeof Block, Pipe)) > 0;)
            Output.append(Block, Got);
        ::pclose(Pipe);
    }
    return Output;
}

// Starts Program with Args, its standard output to Out (or /dev/null where Out is -1) and its
// standard error to the file Errors, every signal at its default and none blocked, whatever the
// test runner set; -1 where it cannot be started.
inline pid_t Spawn(const char* Program, const std::vector<std::string>& Args, int Out,
                   const std::string& Errors) {
    std::vector<std::string> Words{Program};
    Words.insert(Words.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words)
        Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (Out >= 0)
        posix_spawn_file_actions_adddup2(&Actions, Out, 1);
    else
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t All, None;
    sigfillset(&All);
    sigdelset(&All, SIGKILL);
    sigdelset(&All, SIGSTOP);
    sigemptyset(&None);
    posix_spawnattr_setsigdefault(&Attributes, &All);
    posix_spawnattr_setsigmask(&Attributes, &None);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t Child = -1;
    if (::posix_spawn(&Child, Program, &Actions, &Attributes, Argv.data(), environ) != 0)
        Child = -1;
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
    return Child;
}
