// File attaches in binkd's outbound, as binkd reads them.
#include "exchange/bso.h"

#include "door_fixture.h"

namespace {

using BinkleyOutbound = DoorFixture;

TEST_F(BinkleyOutbound, FlowFilesAreNamedAsBinkdLooksForThem) {
  struct Row {
    const char* name;
    FtnAddress node;
    Flavour flavour;
    const char* flow;
  } rows[] = {
      {"ANodeOfTheZone", {1, 1, 2, 0}, Flavour::Normal, "/o/outb/00010002.flo"},
      {"HexadecimalNetAndNode", {1, 5020, 999, 0}, Flavour::Hold, "/o/outb/139c03e7.hlo"},
      {"AnotherZone", {2, 5020, 999, 0}, Flavour::Normal, "/o/outb.002/139c03e7.flo"},
      {"APoint", {1, 5020, 999, 1}, Flavour::Normal, "/o/outb/139c03e7.pnt/00000001.flo"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(FlowFileName("/o/outb/", 1, row.node, row.flavour), row.flow) << row.name;
  EXPECT_EQ(BusyFlagName("/o/outb/", 1, {1, 1, 2, 0}), "/o/outb/00010002.bsy");
}

class Attaching : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    std::filesystem::create_directories(Out());
    std::filesystem::create_directories(Spool());
  }
  std::string Out() const { return scratch_.Path("outb/"); }
  std::string Spool() const { return scratch_.Path("league/out/"); }
  std::string Flow() const { return Out() + "00010001.flo"; }
  std::string Attach(const std::string& file) {
    fixture::WriteBytes(file, "packet");
    return AttachFile(Out(), 1, {1, 1, 1, 0}, Flavour::Normal, file, Spool());
  }
};

TEST_F(Attaching, TheFileIsSentAndDeletedAndTheBusyFlagGoes) {
  EXPECT_EQ(Attach(Spool() + "NORTH-5.zxl"), "");
  EXPECT_EQ(fixture::ReadBytes(Flow()), "^" + Spool() + "NORTH-5.zxl\n");
  EXPECT_FALSE(Exists(Out() + "00010001.bsy"));
}

TEST_F(Attaching, ANewListReplacesTheOneWaitingAndLeavesOtherMail) {
  fixture::WriteBytes(Flow(), "^/var/spool/ftn/arcmail.su0\r\n#/srv/files/nodelist.z21\r\n");
  ASSERT_EQ(Attach(Spool() + "NORTH-5.zxl"), "");
  ASSERT_EQ(Attach(Spool() + "NORTH-6.zxl"), "");
  EXPECT_EQ(
      fixture::ReadBytes(Flow()),
      "^/var/spool/ftn/arcmail.su0\r\n#/srv/files/nodelist.z21\r\n^" + Spool() + "NORTH-6.zxl\n");
  EXPECT_FALSE(Exists(Spool() + "NORTH-5.zxl")) << "the list it replaced is gone";
  EXPECT_TRUE(Exists(Spool() + "NORTH-6.zxl"));
}

TEST_F(Attaching, WhileBinkdIsInASessionNothingChanges) {
  Config().LockSeconds = 0;
  fixture::WriteBytes(Out() + "00010001.bsy", "4242");
  fixture::WriteBytes(Flow(), "^/var/spool/ftn/arcmail.su0\n");
  std::string why = Attach(Spool() + "NORTH-5.zxl");
  EXPECT_EQ(why, "binkd has been busy with 1:1/1 for 0 seconds (" + Out() + "00010001.bsy stands)");
  EXPECT_EQ(fixture::ReadBytes(Flow()), "^/var/spool/ftn/arcmail.su0\n");
  EXPECT_EQ(fixture::ReadBytes(Out() + "00010001.bsy"), "4242") << "binkd's flag is its own";
}

TEST_F(Attaching, AnotherZonesFolderIsMadeAsBinkdWouldMakeIt) {
  fixture::WriteBytes(Spool() + "NORTH-5.zxl", "packet");
  EXPECT_EQ(AttachFile(Out(), 1, {2, 1, 1, 3}, Flavour::Hold, Spool() + "NORTH-5.zxl", Spool()),
            "");
  EXPECT_EQ(fixture::ReadBytes(scratch_.Path("outb.002/00010001.pnt/00000003.hlo")),
            "^" + Spool() + "NORTH-5.zxl\n");
}

}  // namespace
