// The detection regions the user moves reach the recorder with the whole
// record.
#include <vector>

#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "corvad_app/app_fixture.h"
#include "ipc/ids_correx.h"

namespace {

class AdasRegionTest : public app_test::AppTest {};

TEST_F(AdasRegionTest, AMovedRegionIsStoredAndSentToTheRecorder) {
  struct Case {
    int id;
    uint32_t command;
  };
  const Case cases[] = {
      {APP_MSG_ID_UI_ADAS_FRONT_REGION_VERTICAL, IPC_MSG_ID_CORREX_ADAS_FRONT_REGION},
      {APP_MSG_ID_UI_ADAS_FRONT_REGION_HORIZON, IPC_MSG_ID_CORREX_ADAS_FRONT_REGION},
      {APP_MSG_ID_UI_ADAS_REAR_REGION_VERTICAL, IPC_MSG_ID_CORREX_ADAS_REAR_REGION},
      {APP_MSG_ID_UI_ADAS_REAR_REGION_HORIZON, IPC_MSG_ID_CORREX_ADAS_REAR_REGION},
  };
  // The value moves on by 10 each round, from 100 to 130, so one left over from the round before
  // cannot pass. The right angle is 80 lower, 20 in the first round, which would show the two
  // arguments swapped.
  int v = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // This lies outside adasParam, so finding it in the message shows that more than the angles
    // was sent.
    AppGetRecordInfo()->fixedEnable = 1;
    EXPECT_EQ(Dispatch(c.id, v, v - 80), 0);
    EXPECT_EQ(AppGetRecordInfo()->adasParam.ldwsLeftAngle, v);
    EXPECT_EQ(AppGetRecordInfo()->adasParam.ldwsRightAngle, v - 80);
    std::vector<IPC_MESSAGE> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, c.command);
    CORREX_INFO r = RecordOf(sent[0]);
    EXPECT_EQ(r.adasParam.ldwsLeftAngle, v);
    EXPECT_EQ(r.adasParam.ldwsRightAngle, v - 80);
    EXPECT_EQ(r.fixedEnable, 1) << "the whole record";
    v += 10;
  }
  // Saving sends nothing to the recorder: the two arguments show up in the log line only.
  Dispatch(APP_MSG_ID_UI_ADAS_REGION_SAVE, 1, 2);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(log_->Has("app Ui msg : APP_MSG_ID_UI_ADAS_REGION_SAVE ver(1), hori(2)")) << log_->Text();
}

}  // namespace
