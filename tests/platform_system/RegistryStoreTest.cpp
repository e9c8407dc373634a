/*
 * Tests CRegistryStore, the file behind the Windows-style registry calls, together with those
 * calls. The fixture points XDG_CONFIG_HOME into a temporary folder so the store's default path
 * lands there, restores the variable afterwards, and collects log lines so tests can count
 * reported problems. CRegistryWriter builds store bytes by hand, which lets parsing be checked
 * against damaged input and Encode against exact bytes. Other tests cover the size limit enforced
 * by Update and by RegSetValueEx, and the lock that keeps two writing processes from losing each
 * other's values.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "RegistryWriter.h"
#include "platform/system/vyxRegistry.h"
#include "platform/system/vyxRegistryStore.h"
#include "platform/system/vyxSystem.h"
#include "support/ChildProcesses.h"
#include "support/TempDir.h"

using namespace vyxPlatform;
using vyxWriters::CRegistryWriter;

namespace {

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whether the variable existed is recorded separately from its value, so TearDown can
        // unset a variable that was absent instead of leaving it set to an empty string.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        hadConfigHome = previous != nullptr;
        savedConfigHome = previous ? previous : "";
        ::setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
        SetSystemLogHook([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        SetSystemLogHook({});
        if (hadConfigHome)
            ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    testsupport::TempDir dir;
    std::vector<std::string> log;
    std::string savedConfigHome;
    bool hadConfigHome = false;
};

TEST_F(RegistryStoreTest, TheStoreLivesInTheConfigurationFolder) {
    // A relative XDG_CONFIG_HOME is ignored and the path falls back to HOME/.config; this check is
    // skipped where HOME is unset.
    EXPECT_EQ(CRegistryStore::DefaultPath(), dir.Path() + "/config/pelagon/registry.dat");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    if (home) {
        EXPECT_EQ(CRegistryStore::DefaultPath(), std::string(home) + "/.config/pelagon/registry.dat");
    }
}

TEST_F(RegistryStoreTest, KeysAndValuesAsTheWindowsCallsGiveThem) {
    HKEY key = nullptr;
    // A key not yet in the store cannot be opened; RegCreateKeyEx then creates it and reports the
    // disposition checked below.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Pelagon3d", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Pelagon3d", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, 1u);
    const char text[] = "value";
    // sizeof text counts the terminating NUL, so 6 bytes are stored and the size reads back as 6.
    EXPECT_EQ(RegSetValueEx(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Opened again with another case, forward slashes and a trailing slash, the same key is found.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software/PELAGON3D/", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null buffer asks only for the type and size. A 3-byte buffer gets ERROR_MORE_DATA with
    // size set to the 6 bytes needed, and a 16-byte buffer succeeds.
    EXPECT_EQ(RegQueryValueEx(key, "name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);
    BYTE small[3];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    BYTE buffer[16] = {};
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "value");
    // A null name asks for the key's unnamed value, which was never set.
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueEx(key, "Name", 0, REG_SZ, buffer, 1), ERROR_ACCESS_DENIED);   // opened for reading
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The predefined root is not a handle that can be closed, and a null parent is refused. None
    // of these failures writes to the log.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(nullptr, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(log.empty());
}

// Every damaged store is refused whole, with the reason, and never read out of its bounds.
TEST_F(RegistryStoreTest, DamagedStoresAreRefused) {
    // Each case builds its bytes in a lambda and names words the error must contain: text that is
    // not a store, a key count larger than the keys present, a value cut 3 bytes short, and 2
    // extra bytes after the end.
    const struct {
        const char* name;
        std::function<std::string()> bytes;
        const char* why;
    } cases[] = {
        {"foreign", [] { return std::string("not a registry file at all"); }, "not a registry file"},
        {"too many keys",
         [] {
             CRegistryWriter w;
             w.AddText("a", "b");
             w.SetKeyCount(5);
             auto b = w.Build();
             return std::string(b.begin(), b.end());
         },
         "bad key"},
        {"cut short",
         [] {
             CRegistryWriter w;
             w.AddText("name", "a longer value");
             auto b = w.Build();
             return std::string(b.begin(), b.end() - 3);
         },
         "bad value"},
        {"trailing bytes",
         [] {
             CRegistryWriter w;
             w.AddText("a", "b");
             auto b = w.Build();
             return std::string(b.begin(), b.end()) + "xx";
         },
         "bytes after"},
    };
    for (const auto& c : cases) {
        CRegistryStore store;
        std::string error;
        EXPECT_FALSE(store.Parse(c.bytes(), error)) << c.name;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }
    // A well-formed store with a second key and a value of three raw bytes of type 3 must parse,
    // then encode back to exactly the same bytes.
    CRegistryWriter good;
    good.AddKey("HKEY_CURRENT_USER\\Other");
    good.AddValue("", 3, std::string("\0\1\2", 3));
    good.AddText("x", "y");
    const auto bytes = good.Build();
    CRegistryStore store;
    std::string error;
    ASSERT_TRUE(store.Parse(std::string(bytes.begin(), bytes.end()), error)) << error;
    EXPECT_EQ(store.Encode(), std::string(bytes.begin(), bytes.end()));
}

// The store is shared by every game: a change that would take it past its limit is not written,
// while one that shrinks a store already past it (from an older engine) still is.
TEST_F(RegistryStoreTest, TheStoreDoesNotGrowPastItsLimit) {
    const std::string path = CRegistryStore::DefaultPath();
    // setValue builds an update callback that appends a value of the given size to the game key
    // and returns true.
    const auto setValue = [](const std::string& name, size_t size) {
        return [name, size](CRegistryStore& store) {
            store.FindOrAddKey(CRegistryWriter::kGameKey).values.push_back({name, REG_SZ, std::string(size, 'x')});
            return true;
        };
    };
    CRegistryStore store;
    ASSERT_EQ(store.Update(path, setValue("small", 100)), CRegistryStore::EUpdate::Done);
    const std::string before = dir.Read("config/pelagon/registry.dat");
    log.clear();
    // Adding kMaxFileSize bytes to a store that already holds a 100-byte value takes it past the
    // limit. Update must report TooLarge, log once, and leave the file as it was.
    EXPECT_EQ(store.Update(path, setValue("huge", CRegistryStore::kMaxFileSize)), CRegistryStore::EUpdate::TooLarge);
    EXPECT_EQ(dir.Read("config/pelagon/registry.dat"), before);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("past 1048576: not written"), std::string::npos) << log[0];

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Pelagon3d", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string big(CRegistryStore::kMaxFileSize, 'y');
    // Through the registry calls, the same refusal shows up as ERROR_NOT_ENOUGH_QUOTA, again
    // without touching the file.
    EXPECT_EQ(RegSetValueEx(key, "big", 0, REG_SZ, reinterpret_cast<const BYTE*>(big.data()), static_cast<DWORD>(big.size())),
              ERROR_NOT_ENOUGH_QUOTA);
    RegCloseKey(key);
    EXPECT_EQ(dir.Read("config/pelagon/registry.dat"), before);

    // Written past the limit by other means, the store may still lose a value.
    CRegistryStore oversized;
    std::string error;
    // Save here writes a store that Update would refuse, putting the file past the limit.
    ASSERT_TRUE(oversized.Load(path, error)) << error;
    oversized.FindOrAddKey(CRegistryWriter::kGameKey).values.push_back({"huge", REG_SZ, big});
    ASSERT_TRUE(oversized.Save(path));
    const auto shrink = [](CRegistryStore& s) {
        CRegistryStore::Key& game = s.FindOrAddKey(CRegistryWriter::kGameKey);
        CRegistryStore::FindValue(game, "huge")->data.resize(CRegistryStore::kMaxFileSize - 100);
        return true;
    };
    // Update accepts the shrinking change to a store that was loaded past the limit, but then
    // refuses to add 200 more bytes to it.
    EXPECT_EQ(store.Update(path, shrink), CRegistryStore::EUpdate::Done);
    EXPECT_EQ(store.Update(path, setValue("more", 200)), CRegistryStore::EUpdate::TooLarge);
}

// Two engines writing at once: each write reads, changes and saves the whole store, so without the
// store's lock one writer's save drops what the other saved between its read and its save.
TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWriters = 2, kValues = 60;
    EXPECT_TRUE(testsupport::RunInChildProcesses(kWriters, [](int w) {
        int failures = 0;
        // Each child opens the game key and sets 60 distinct values of 2 bytes, "x" plus its NUL;
        // a failed create or set counts as a failure.
        for (int i = 0; i < kValues; ++i) {
            HKEY key = nullptr;
            const std::string name = "w" + std::to_string(w) + "v" + std::to_string(i);
            if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Pelagon3d", 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS ||
                RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2) != ERROR_SUCCESS)
                ++failures;
            RegCloseKey(key);
        }
        return failures == 0;
    }));
    CRegistryStore store;
    std::string error;
    ASSERT_TRUE(store.Load(CRegistryStore::DefaultPath(), error)) << error;
    // The only key should be the one the children created, and it must hold all 120 values.
    ASSERT_EQ(store.Keys().size(), 1u);
    EXPECT_EQ(store.Keys()[0].values.size(), static_cast<size_t>(kWriters * kValues));
}

}  // namespace
