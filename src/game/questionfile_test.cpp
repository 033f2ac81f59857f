#include "game/questionfile.h"

#include "door_fixture.h"
#include "game/questions.h"
#include "platform/textfile/textfile.h"
#include "sharedfile/sharedfile.h"

namespace {

class QuestionFileTest : public DoorFixture {
 protected:
  // Opens a file of `count` records, record i asking "Q<i>".
  void Open(int count, std::size_t extra_bytes = 0) {
    std::vector<QuestionRecord> records;
    for (int i = 0; i < count; ++i)
      records.push_back(
          fixture::MakeQuestion("Q" + std::to_string(i), "\\", {"a", "b", "c", "d"}, '1'));
    fixture::WriteQuestions(records);
    if (extra_bytes) {
      std::string bytes = fixture::ReadBytes("ZORBELIX.DAT") + std::string(extra_bytes, 'x');
      fixture::WriteBytes("ZORBELIX.DAT", bytes);
    }
    RecordAssign(QuestionFile, "ZORBELIX.DAT");
    SetShareMode(ReadDenyWrite);
    RecordReset(QuestionFile, QuestionRecordSize);
    ASSERT_EQ(IOResult(), 0);
    SetShareMode(ReadWriteCompat);
    int32_t n = RecordFileSize(QuestionFile);
    ASSERT_EQ(IOResult(), 0);
    DoorState.LastQuestionIndex = static_cast<int16_t>(n - 1);
  }

  std::vector<std::string> Walk(int16_t start, int steps) {
    std::vector<std::string> shown;
    int16_t index = start;
    for (int i = 0; i < steps; ++i) {
      ReadQuestion(index);
      shown.push_back(FieldText(CurrentQuestion.QuestionLines[0], 60).str());
    }
    return shown;
  }
};

TEST_F(QuestionFileTest, RecordCountDropsAnIncompleteLastRecord) {
  struct {
    std::size_t bytes;
    int records;
  } cases[] = {{494, 2}, {500, 2}, {246, 0}, {247, 1}};
  for (auto c : cases) {
    fixture::WriteBytes("ZORBELIX.DAT", std::string(c.bytes, '\0'));
    RecordAssign(QuestionFile, "ZORBELIX.DAT");
    RecordReset(QuestionFile, QuestionRecordSize);
    ASSERT_EQ(IOResult(), 0);
    EXPECT_EQ(RecordFileSize(QuestionFile), c.records) << c.bytes << " bytes";
    RecordClose(QuestionFile);
    IOResult();
  }
}

TEST_F(QuestionFileTest, WalksFromOnePastTheStartAndWraps) {
  Open(3, 6);
  EXPECT_EQ(Walk(2, 5), (std::vector<std::string>{"Q0", "Q1", "Q2", "Q0", "Q1"}));
}

TEST_F(QuestionFileTest, OneRecordIsEveryQuestion) {
  Open(1);
  EXPECT_EQ(Walk(0, 3), (std::vector<std::string>{"Q0", "Q0", "Q0"}));
}

TEST_F(QuestionFileTest, FieldTextCutsADamagedLength) {
  QuestionRecord r = fixture::MakeQuestion("abc", "", {"a", "b", "c", "d"}, '1');
  r.Answers[0][0] = 200;
  EXPECT_EQ(FieldText(r.Answers[0], 30).size(), 30u);
  EXPECT_EQ(FieldText(r.QuestionLines[0], 60).str(), "abc");
}

}  // namespace
