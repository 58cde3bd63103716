// The list, read on a thread of its own while the socket already takes what comes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "input/ListFile.h"
#include "input/TextSets.h"
#include "listener/ListenOptions.h"
#include "verdict/Verdict.h"

namespace vesk::cli {

class TListReading {
public:
    TListReading(const TListenOptions& options, const TTextSets& texts,
                 std::unique_ptr<TListFile> file)
        : fFile(std::move(file)), fThread([this, &options, &texts] {
              try {
                  fList = TExpectedList::Read(*fFile, options.Expect, options.Repeat, texts, fWhy,
                                              fGiveUp, options.SentCount);
                  if (fList && (options.Rounds || !options.Senders.empty()) &&
                      !fList->JudgeRounds(fWhy))
                      fList.reset();
              } catch (const std::bad_alloc&) {
                  fOutOfMemory = true;
              }
              fDone = true;
          }) {}
    ~TListReading() {
        fGiveUp = true;
        if (fThread.joinable()) fThread.join();
    }
    bool Done() const noexcept { return fDone; }
    // Once done: the list, or null with why; bad_alloc where memory ran out.
    std::unique_ptr<TExpectedList> Take(std::string& why) {
        fThread.join();
        if (fOutOfMemory) throw std::bad_alloc();
        why = fWhy;
        return std::move(fList);
    }

private:
    std::unique_ptr<TListFile> fFile;  // opened once, before the socket
    std::unique_ptr<TExpectedList> fList;
    std::string fWhy;
    std::atomic<bool> fGiveUp{false}, fDone{false};
    bool fOutOfMemory = false;
    std::thread fThread;
};

}  // namespace vesk::cli
