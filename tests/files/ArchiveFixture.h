// A temporary current directory for the virtual file system: the archive tables are read afresh in
// every test, and the log lines of damaged archives are collected.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PakWriter.h"
#include "ZipWriter.h"
#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"
#include "support/TempDir.h"

class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CVirtualFile::ResetArchivesForTests();
        vyxLib::SetLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override {
        // Closes the archive streams before the folder goes.
        CVirtualFile::ResetArchivesForTests();
        vyxLib::SetLogSink(nullptr);
    }

    // The whole file through the virtual file system; nothing when it is not found.
    static std::optional<std::string> ReadVirtual(const char* path) {
        std::string out;
        if (!CVirtualFile::ReadWhole(path, out)) return std::nullopt;
        return out;
    }

    void SavePak(const std::string& name, const vyxWriters::CPakWriter& pak) const { SaveBytes(name, pak.Build()); }
    void SaveBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::vector<std::uint8_t> LoadBytes(const std::string& name) const {
        const std::string text = m_dir.Read(name);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }

    const std::vector<std::string>& Log() const { return m_log; }

    testsupport::TempDir m_dir;

private:
    std::vector<std::string> m_log;
};
