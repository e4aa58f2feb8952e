// The names each DOS opens as devices, with its memory drivers on as DOSBox
// has them by default (the EMS driver is EMMXXXX0, the CD-ROM one MSCD001):
// a drawing named so is never listed, since DOS would open the device. The
// candidates are the devices of DOS and of the drivers DOS programs use. A
// start of its own in each DOS, since the drivers are off in the scenes'.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos_support.h"
#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

class DosDevices : public MirvadexTest, public ::testing::WithParamInterface<DosKind> {
 protected:
  void SetUp() override {
    if (auto why = WhyMissing(GetParam())) GTEST_SKIP() << DosName(GetParam()) << ": " << *why;
  }
};

TEST_P(DosDevices, EveryNameDosOpensAsADeviceIsLeftOut) {
  const std::vector<std::string> candidates = {
      "CON",      "NUL",     "AUX",    "PRN",      "COM1",   "COM2",     "COM3",     "COM4",     "COM5",
      "LPT1",     "LPT2",    "LPT3",   "LPT4",     "CLOCK$", "EMMXXXX0", "EMMQXXX0", "XMSXXXX0", "MSCD001",
      "MSCD0001", "CONFIG$", "$IDLE$", "SCSIMGR$", "KEYB$",  "MOUSE$",   "IFS$HLP$", "PLAIN"};
  for (const std::string& name : candidates) drive.WriteFile("ACAD/PROJECTS/" + name + ".DWG", "AC1009");
  Start();
  ASSERT_TRUE(RunDefaultJob());
  s().Type("x");
  ASSERT_EQ(s().WaitForExit(), 0);
  const auto script = drive.ReadFile("ACAD/LAYERS.SCR");
  ASSERT_TRUE(script);

  // Writing to a device leaves no file of its name behind.
  ScratchDrive box;
  box.MakeDir("PROBE");
  std::vector<std::string> probe;
  for (const std::string& name : candidates) probe.push_back("echo x>Y:\\PROBE\\" + name + ".TXT");
  DosOptions options;
  options.memory_drivers = true;
  const DosRun run = RunInDos(GetParam(), {{{{'Y', box.root()}}, probe}}, options);
  if (run.end == DosRun::End::kCannotStart) GTEST_SKIP() << run.out;
  ASSERT_EQ(EndName(run.end), EndName(DosRun::End::kDone)) << run.out;
  std::vector<std::string> devices;
  for (const std::string& name : candidates) {
    if (box.Exists("PROBE/" + name + ".TXT")) continue;
    devices.push_back(name);
    EXPECT_EQ(script->find("\\" + name + "\r\n"), std::string::npos)
        << name << " is a device in " << DosName(GetParam());
  }
  EXPECT_NE(std::ranges::find(devices, "EMMXXXX0"), devices.end()) << "the probe found no EMS driver";
  EXPECT_EQ(std::ranges::find(devices, "PLAIN"), devices.end());
  EXPECT_NE(script->find("\\PLAIN\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Dos, DosDevices, ::testing::ValuesIn(kEveryDos),
                         [](const ::testing::TestParamInfo<DosKind>& param) {
                           return std::string(DosTestName(param.param));
                         });

}  // namespace
}  // namespace mirvadex::e2e
