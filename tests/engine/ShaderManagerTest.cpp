/*
 * Checks CShaderManager. It assembles vertex and pixel shaders from a file path or from text, and
 * keeps the device handles in two separate, case-sensitive name maps. A missing file, text that
 * does not assemble or a null device each answer 0 and store nothing. Failures by file are logged
 * once and not retried until ReleaseAll. Reloading a name deletes the old handle, and ReleaseAll
 * deletes pixel shaders before vertex shaders and empties both maps.
 */
#include <gtest/gtest.h>

#include "engine/vyxShaderManager.h"
#include "platform/system/vyxSystem.h"
#include "support/LogCapture.h"
#include "support/RecordingDevice.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

// One stream with a single float3 at register 0, matching the v0 input the test shaders read.
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};

class ShaderManagerTest : public ::testing::Test {
protected:
    TempDir dir;
    RecordingDevice rec;
    CShaderManager shaders;
};

}  // namespace

TEST_F(ShaderManagerTest, NamesNeverLoadedAnswerZero) {
    EXPECT_EQ(shaders.GetVertexShader("caust2"), 0u);
    EXPECT_EQ(shaders.GetPixelShader("caust2"), 0u);
}

TEST_F(ShaderManagerTest, AMissingFileAnswersZeroAndStoresNothing) {
    // Neither file exists in the temporary folder, and no Create call may reach the device.
    EXPECT_EQ(shaders.LoadVertexShader("caust2", rec.Device(), kDeclaration, "Shaders\\caust2.vsh", nullptr), 0u);
    EXPECT_EQ(shaders.LoadPixelShader("bwrender", rec.Device(), "Shaders/bw.txt", nullptr), 0u);
    EXPECT_EQ(shaders.GetVertexShader("caust2"), 0u);
    EXPECT_EQ(shaders.GetPixelShader("bwrender"), 0u);
    EXPECT_TRUE(rec.CallsStartingWith("Create").empty());
}

// Drawing asks for its shaders every frame: a missing file is told once, as missing (not as text
// that does not assemble), and so is text that does not assemble; neither is tried again.
TEST_F(ShaderManagerTest, AFailureIsToldOnceAndNotTriedAgain) {
    testsupport::LogCapture log;
    // Forwards system log lines through LogPrint, so the capture also sees the assembler's
    // messages.
    vyxPlatform::SetSystemLogHook([](const std::string& line) { vyxLib::LogPrint("%s", line.c_str()); });
    dir.Write("Shaders/bad.vsh", "vs.1.1\nfrobnicate r0\n");
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(shaders.LoadPixelShader("bwrender", rec.Device(), "Shaders/bw.txt", nullptr), 0u);
        EXPECT_EQ(shaders.LoadVertexShader("bad", rec.Device(), kDeclaration, "Shaders/bad.vsh", nullptr), 0u);
    }
    // Unset before the checks, so a failed assertion cannot leave the hook set for later tests.
    vyxPlatform::SetSystemLogHook(nullptr);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "Shader file [Shaders/bw.txt] not found");
    // The second line is the assembler's message, which names the unknown instruction.
    EXPECT_NE(log.lines[1].find("frobnicate"), std::string::npos) << log.lines[1];
    // Once the file is there it is read at the next reset, not before.
    dir.Write("Shaders/bw.txt", "ps.1.1\nmov r0, v0\n");
    // Still 0: the earlier failure for this file is remembered until ReleaseAll clears it.
    EXPECT_EQ(shaders.LoadPixelShader("bwrender", rec.Device(), "Shaders/bw.txt", nullptr), 0u);
    shaders.ReleaseAll();
    EXPECT_NE(shaders.LoadPixelShader("bwrender", rec.Device(), "Shaders/bw.txt", nullptr), 0u);
}

TEST_F(ShaderManagerTest, FilesThatAssembleAreStoredUnderTheirNames) {
    dir.Write("Shaders/caust2.vsh", "vs.1.1\nmov oPos, v0\n");
    dir.Write("Shaders/bw.txt", "ps.1.1\r\nmov r0, v0\r\n");
    const DWORD vs = shaders.LoadVertexShader("caust2", rec.Device(), kDeclaration, "Shaders\\caust2.vsh", nullptr);
    // The file is found despite a different case and slash direction, and CRLF line ends assemble
    // too.
    const DWORD ps = shaders.LoadPixelShader("bwrender", rec.Device(), "shaders\\BW.txt", nullptr);
    EXPECT_NE(vs, 0u);
    EXPECT_NE(ps, 0u);
    EXPECT_EQ(shaders.GetVertexShader("caust2"), vs);
    EXPECT_EQ(shaders.GetPixelShader("bwrender"), ps);
    EXPECT_EQ(shaders.GetVertexShader("Caust2"), 0u);   // names are case-sensitive
    EXPECT_EQ(shaders.GetPixelShader("caust2"), 0u);     // and the two maps apart
}

TEST_F(ShaderManagerTest, TextThatDoesNotAssembleOrNoDeviceStoresNothing) {
    // With a null path, the text argument is the source.
    EXPECT_EQ(shaders.LoadVertexShader("bad", rec.Device(), kDeclaration, nullptr, "vs.1.1\nfrobnicate r0\n"), 0u);
    EXPECT_EQ(shaders.LoadPixelShader("none", nullptr, nullptr, "ps.1.1\nmov r0, v0\n"), 0u);
    // No path and no text also answer 0.
    EXPECT_EQ(shaders.LoadPixelShader("empty", rec.Device(), nullptr, nullptr), 0u);
    EXPECT_EQ(shaders.GetVertexShader("bad"), 0u);
    EXPECT_EQ(shaders.GetPixelShader("none"), 0u);
    EXPECT_TRUE(rec.CallsStartingWith("Create").empty());
}

TEST_F(ShaderManagerTest, ReloadingReplacesAndReleaseAllDeletesPixelShadersFirst) {
    const DWORD first = shaders.LoadVertexShader("v", rec.Device(), kDeclaration, nullptr, "vs.1.1\nmov oPos, v0\n");
    const DWORD second = shaders.LoadVertexShader("v", rec.Device(), kDeclaration, nullptr, "vs.1.1\nmov oPos, v0\n");
    ASSERT_NE(first, 0u);
    // Each load makes a new handle, and the replaced one is deleted exactly once.
    ASSERT_NE(second, first);
    EXPECT_EQ(rec.CallsStartingWith("DeleteVertexShader"),
              std::vector<std::string>{"DeleteVertexShader(" + std::to_string(first) + ")"});
    EXPECT_EQ(shaders.GetVertexShader("v"), second);

    const DWORD pixel = shaders.LoadPixelShader("p", rec.Device(), nullptr, "ps.1.1\nmov r0, v0\n");
    rec.Recorder()->ClearCalls();
    // Pixel shaders are deleted first, and afterwards neither map answers the names.
    shaders.ReleaseAll();
    EXPECT_EQ(rec.CallsStartingWith("Delete"),
              (std::vector<std::string>{"DeletePixelShader(" + std::to_string(pixel) + ")",
                                        "DeleteVertexShader(" + std::to_string(second) + ")"}));
    EXPECT_EQ(shaders.GetVertexShader("v"), 0u);
    EXPECT_EQ(shaders.GetPixelShader("p"), 0u);
}
