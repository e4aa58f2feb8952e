#include "platform/dos/file_facts.h"

#include <string>

#include "dos_fixture.h"

namespace mirvadex::platform::testing {
namespace {

using FileFactsTest = DosTest;
using Kind = FileFacts::Kind;

TEST_F(FileFactsTest, WhatDosFindsAtAPath) {
  Put(c_ / "ACAD" / "Projects" / "plan1.dwg", "AC1009 and more");
  Put(d_ / "X.DWG", "");
  struct Case {
    std::string_view path;
    Kind kind;
    std::string head;
  };
  for (const Case& c : {
           Case{"C:\\ACAD\\PROJECTS\\PLAN1.DWG", Kind::kFile, "AC1009"},
           Case{"c:\\acad\\projects\\Plan1.DWG", Kind::kFile, "AC1009"},
           Case{"D:\\X.DWG", Kind::kFile, ""},
           Case{"C:\\ACAD\\PROJECTS\\PLAN2.DWG", Kind::kMissing, ""},
           Case{"C:\\ACAD\\DRAWINGS\\PLAN1.DWG", Kind::kNoDirectory, ""},
           Case{"C:\\ACAD\\PROJECTS\\PLAN1.DWG\\X.DWG", Kind::kNoDirectory, ""},
           Case{"E:\\PLAN1.DWG", Kind::kNoDrive, ""},
           Case{"C:\\ACAD\\PROJECTS\\VERYLONGNAME.DWG", Kind::kBadName, ""},
           Case{"", Kind::kBadName, ""},
           Case{"C:\\ACAD\\PROJECTS", Kind::kDirectory, ""},
           Case{"C:\\ACAD\\PROJECTS\\", Kind::kDirectory, ""},
           Case{"C:\\", Kind::kDirectory, ""},
       }) {
    const FileFacts facts = Examine(dos, c.path, 6);
    EXPECT_EQ(facts.kind, c.kind) << c.path;
    EXPECT_EQ(facts.head, c.head) << c.path;
    EXPECT_EQ(facts.readable, c.kind == Kind::kFile) << c.path;
    EXPECT_FALSE(facts.read_only) << c.path;
  }
}

TEST_F(FileFactsTest, AReadOnlyFileIsStillRead) {
  Put(c_ / "RO.DWG", "AC1009");
  fs::permissions(c_ / "RO.DWG", fs::perms::owner_read | fs::perms::group_read);
  const FileFacts read_only = Examine(dos, "C:\\RO.DWG", 6);
  EXPECT_TRUE(read_only.read_only);
  EXPECT_TRUE(read_only.readable);
  EXPECT_EQ(read_only.head, "AC1009");
}

}  // namespace
}  // namespace mirvadex::platform::testing
