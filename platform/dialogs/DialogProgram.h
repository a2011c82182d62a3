#pragma once
// A desktop dialog program (zenity or kdialog) run with an argument vector, never a shell,
// for the dialogs SDL cannot show. Platform use only.
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/dialogs/Dialogs.h"

namespace dialogs::program {

enum class Flavour { None, Zenity, KDialog };

struct Program {
    Flavour flavour = Flavour::None;
    std::string path;
};

// The first of zenity and kdialog found on the PATH.
Program Find();

// Argument vectors, run one after another (a login asks twice); empty when the program
// cannot show the kind.
std::vector<std::vector<std::string>> Steps(Flavour flavour, const Request& request);

// One dialog in flight.
class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    bool Start(const Program& program, const Request& request);
    // True once every step has finished (or one was cancelled); wait blocks until then.
    bool Poll(bool wait);
    const Answer& Result() const { return answer_; }

private:
    bool StartStep();
    bool FinishStep(int status);

    Request request_;
    std::string path_;
    std::vector<std::vector<std::string>> steps_;
    size_t step_ = 0;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
    std::vector<std::string> outputs_;
    bool done_ = false;
    Answer answer_;
};

}  // namespace dialogs::program
