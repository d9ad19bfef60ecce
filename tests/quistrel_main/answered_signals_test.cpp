// What the program's signal set-up leaves each answered signal at, checked in
// a child process of its own: the set-up is made once per process.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/answered_signals.h"

namespace quistrel::testing {
namespace {

// One of each family the program answers, both ends of the real-time ones
// among them: any of them left at its default ends an update half-way.
std::vector<std::pair<const char*, int>> answered_families() {
    return {{"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},
            {"SIGQUIT", SIGQUIT},     {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},
            {"SIGALRM", SIGALRM},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
            {"SIGIO", SIGIO},         {"SIGPWR", SIGPWR},       {"SIGSTKFLT", SIGSTKFLT},
            {"SIGXCPU", SIGXCPU},     {"SIGRTMIN", SIGRTMIN},   {"SIGRTMIN+1", SIGRTMIN + 1},
            {"SIGRTMAX-1", SIGRTMAX - 1}, {"SIGRTMAX", SIGRTMAX}};
}

std::string disposition(int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) return "unknown";
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) return "default";
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) return "ignored";
    return "caught";
}

// Every family at `at_start`, then the program's set-up: ends 0 when each is
// `expected` then, else names those that are not on standard error.
[[noreturn]] void set_up_from(void (*at_start)(int), const std::string& expected) {
    for (const auto& [name, signal] : answered_families()) std::signal(signal, at_start);
    const bool caught = ui::catch_answered_signals();
    std::string wrong;
    for (const auto& [name, signal] : answered_families()) {
        if (disposition(signal) != expected) wrong += std::string(name) + " is " + disposition(signal) + "\n";
    }
    std::fputs(wrong.c_str(), stderr);
    std::_Exit(caught && wrong.empty() ? 0 : 1);
}

// Ignored when the program starts (`nohup`, a job a script starts with `&`),
// a signal stays ignored; any other is caught.
TEST(AnsweredSignalsTest, EachFamilyIsCaughtUnlessIgnoredAtTheStart) {
    struct Row {
        const char* at_start;
        void (*disposition)(int);
        const char* after_the_set_up;
    };
    for (const Row& row : {Row{"default", SIG_DFL, "caught"}, Row{"ignored", SIG_IGN, "ignored"}}) {
        SCOPED_TRACE(row.at_start);
        EXPECT_EXIT(set_up_from(row.disposition, row.after_the_set_up), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace quistrel::testing
