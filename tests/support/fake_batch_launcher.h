#pragma once
// The platform's command interpreter, faked: every call goes into a journal, Start hands
// out a process whose waits end as told (or fails, as a missing cmd.exe does).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolchain/batch_process.h"

namespace tarnwick::test {

class FakeBatchProcess final : public BatchProcess {
public:
    FakeBatchProcess(std::vector<std::string>& journal, BatchWait result, std::uint32_t id)
        : journal_(journal), result_(result), id_(id) {}
    ~FakeBatchProcess() override { journal_.push_back("close handles"); }
    BatchWait WaitForExit(std::uint32_t ms) override {
        journal_.push_back("wait " + std::to_string(ms));
        return result_;
    }
    std::uint32_t ProcessId() const override { return id_; }

private:
    std::vector<std::string>& journal_;
    BatchWait result_;
    std::uint32_t id_;
};

class FakeBatchLauncher final : public BatchLauncher {
public:
    // "environment", "start", "wait N", "close handles", "exit N", and what the test adds.
    std::vector<std::string> journal;
    std::vector<std::string> environment{"PATH=C:\\Windows", "TEMP=C:\\Temp"};
    std::optional<BatchWait> waitResult = BatchWait::TimedOut;  // nothing: Start fails
    std::uint32_t processId = 4242;
    std::int32_t lastError = 0;
    // Runs at each start, before the process is handed out: a test's stand-in for what the
    // interpreter would do with the script.
    std::function<void(const std::string& commandLine, const std::string& workFolder)> onStart;
    int starts = 0;
    std::string startedCommand, startedFolder, startedEnvironment;

    std::vector<std::string> EnvironmentStrings() override {
        journal.push_back("environment");
        return environment;
    }
    std::unique_ptr<BatchProcess> Start(const std::string& commandLine, const std::string& workFolder,
                                        const std::string& environmentBlock) override {
        journal.push_back("start");
        ++starts;
        startedCommand = commandLine;
        startedFolder = workFolder;
        startedEnvironment = environmentBlock;
        if (onStart) onStart(commandLine, workFolder);
        if (!waitResult) return nullptr;
        return std::make_unique<FakeBatchProcess>(journal, *waitResult, processId);
    }
    std::int32_t LastErrorCode() override { return lastError; }
    std::string SystemErrorText(std::int32_t code) override {
        return code == 2 ? "The system cannot find the file specified.\r\n"
                         : "The operation completed successfully.\r\n";
    }
};

}  // namespace tarnwick::test
