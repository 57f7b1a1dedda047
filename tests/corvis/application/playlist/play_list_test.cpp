// The play list by touches at its buttons' centres, observed on GUI_PLAYER
// and the requests: paging, returns from a playback, the thumbnail view,
// sources, sort order, both cards and the ways out.
#include "filedb/thumb_db.h"
#include "media/jpeg_nv21.h"
#include "play_fixture.h"
#include "playlist/play_list.h"

namespace {

using playtest::Request;

// Button centres of the play list window.
constexpr int kRowX = 204, kRowY[] = {65, 117, 169, 221};
constexpr int kTileX[] = {70, 205, 340, 70, 205, 340}, kTileY[] = {90, 90, 90, 195, 195, 195};
constexpr int kBarX = 447, kBack = 21, kFirst = 70, kPageUp = 122, kPageDown = 174, kLast = 226;
constexpr int kSourceX[] = {39, 109, 177, 245, 313}, kSourceY = 283;

class PlayListTest : public playtest::PlayTest {
 protected:
  CPlayList* List() { return App<CPlayList>(GUI_APP_PLAY_LIST); }
  // The page: its first file and the selected row.
  std::pair<int, int> Page() { return {P().currNum, P().listSelectIndex}; }
};

TEST_F(PlayListTest, TenFilesPageFromTheEndWithTheNewestSelected) {
  Put(Drive(10));
  EnterPlayList();
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_ENTER_PLAY, GUI_MSG_ID_UI_PLAY_DECODER_START}));
  EXPECT_EQ(P().totalNum, 10);
  EXPECT_EQ(Page(), std::make_pair(7, 3));
  EXPECT_STREQ(P().fileName[0], "20240501_100600_INF_1.avi");
  const std::pair<int, std::pair<int, int>> moves[] = {
      {kPageUp, {3, 0}}, {kPageUp, {1, 0}}, {kPageUp, {1, 0}}, {kPageDown, {5, 0}}, {kPageDown, {7, 0}},
      {kPageDown, {7, 3}}, {kFirst, {1, 0}}, {kLast, {7, 3}},
  };
  for (const auto& [y, page] : moves) {
    Tap(kBarX, y);
    EXPECT_EQ(Page(), page) << "button at y " << y;
  }
  // A move that changes nothing draws nothing.
  const size_t moved = log_.Count("ListMove [");
  Tap(kBarX, kLast);
  EXPECT_EQ(log_.Count("ListMove ["), moved);

  // A row pressed and released plays its file.
  Tap(kRowX, kRowY[1]);
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_VIDEO);
  EXPECT_EQ(P().currNum, 8);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAYER_PLAY}));
  EXPECT_EQ(played_, (std::vector<std::string>{"/mnt/mmc/INF/20240501_100700_INF_1.avi"}));
}

TEST_F(PlayListTest, ReturnsFromAPlaybackShowTheFileJustPlayed) {
  Put(Drive(10));
  EnterPlayList();
  Requests();
  // The playback screen leaves currNum at the file it played.
  for (auto [played, page] : {std::pair<int, std::pair<int, int>>{2, {1, 1}}, {9, {7, 2}}, {5, {5, 0}}}) {
    P().currNum = played;
    SetAppID(GUI_APP_PLAY_LIST);
    EXPECT_EQ(Page(), page) << "file " << played;
    EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_ENTER_PLAY})) << "the decoder starts once a stay";
  }
  // Leaving to the live screen stops the decoder and asks corvad to record.
  Tap(kBarX, kBack);
  EXPECT_EQ(Requests(),
            (std::vector<Request>{{GUI_MSG_ID_UI_PLAY_DECODER_STOP, 0, 0}, {GUI_MSG_ID_UI_EXIT_PLAY_REQUEST, 0, 0}}));
  EXPECT_STREQ(List()->Window()->GetName(), "Popup Base");
  EnterPlayList();
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_ENTER_PLAY, GUI_MSG_ID_UI_PLAY_DECODER_START}));
  // A minute without a touch leaves as well.
  Advance(59000);
  Tap(kBarX, kPageUp);
  Advance(59000);
  EXPECT_EQ(RequestIds(), std::vector<int>{});
  Advance(1000);
  EXPECT_EQ(RequestIds(), (std::vector<int>{GUI_MSG_ID_UI_PLAY_DECODER_STOP, GUI_MSG_ID_UI_EXIT_PLAY_REQUEST}));
}

TEST_F(PlayListTest, ThumbnailsLoadOneARoundTripAndAFailedTileIsNeverPlayed) {
  Put(Drive(3));
  // The card's thumbnails: none for the second file.
  bb::media::Nv21Image picture;
  picture.Resize(320, 180);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(bb::media::EncodeJpeg(picture.Frame(), 320, 180, 90, &jpeg));
  for (int file : {0, 2}) ASSERT_EQ(thumb_db_insert(0, Drive(3)[file].c_str(), 0, jpeg.data(), jpeg.size()), 0);
  thumb_db_close_all();
  EnterPlayList();
  Requests();
  EXPECT_EQ(Page(), std::make_pair(1, 2));
  List()->OnButton(2025);  // the thumbnail view (its button is not on this edition's window)
  EXPECT_EQ(std::make_tuple(P().listType, P().pageMax, P().currNum, P().listSelectIndex), std::make_tuple(1, 6, 1, 0));
  EXPECT_EQ(GetPlayListTypeValue(), 1);
  EXPECT_EQ(Requests(), (std::vector<Request>{{GUI_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE, 0, 0}}));
  const std::vector<std::vector<int>> after = {{1, 0, 0}, {1, 2, 0}, {1, 2, 1}};
  for (const auto& statuses : after) {
    ASSERT_EQ(Pump(1), 1);
    EXPECT_EQ(std::vector<int>(P().thumbStatus, P().thumbStatus + 3), statuses);
  }
  EXPECT_EQ(Pump(), 0) << "three tiles, three round trips";

  Tap(kTileX[1], kTileY[1]);
  EXPECT_EQ(Page(), std::make_pair(1, 0));
  EXPECT_TRUE(log_.Has("Thumb status is not OK(2). Select skip.\n"));
  Tap(kTileX[2], kTileY[2]);
  EXPECT_EQ(Page(), std::make_pair(1, 2)) << "the first touch selects";
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
  Tap(kTileX[2], kTileY[2]);
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_VIDEO) << "the second plays";
  Requests();
  EXPECT_EQ(played_, (std::vector<std::string>{"/mnt/mmc/INF/20240501_100200_INF_1.avi"}));
}

TEST_F(PlayListTest, SourcesAndTheSortOrder) {
  Put(Drive(10));
  Put({"/mnt/mmc/EVENT/20240501_093000_EVT_1.avi", "/mnt/mmc/EVENT/20240501_120000_EVT_2.avi"});
  EnterPlayList();
  EXPECT_EQ(P().totalNum, 12);
  Tap(kSourceX[2], kSourceY);
  EXPECT_EQ(std::make_tuple(P().fileListType, P().totalNum, P().currNum), std::make_tuple(2, 2, 1));
  log_.Clear();
  Tap(kSourceX[2], kSourceY);
  EXPECT_TRUE(log_.Has("CPlayList - ReadFolder - same type. readfolder skip.\n"));
  EXPECT_FALSE(log_.Has("CPlayList - ReadFolder - fisrt")) << "nothing is read again";
  Tap(kSourceX[0], kSourceY);
  EXPECT_EQ(P().totalNum, 12);
  EXPECT_STREQ(P().fileName[3], "20240501_120000_EVT_2.avi") << "oldest first, the newest last";
  List()->OnButton(2035);
  EXPECT_EQ(std::make_tuple(P().sortType, P().currNum, P().listSelectIndex), std::make_tuple(0, 1, 0));
  EXPECT_STREQ(P().fileName[0], "20240501_120000_EVT_2.avi");
  EXPECT_STREQ(P().fileName[3], "20240501_100700_INF_1.avi");
  List()->OnButton(2035);
  EXPECT_EQ(std::make_tuple(P().sortType, P().currNum, P().listSelectIndex), std::make_tuple(1, 9, 3));
  // An empty source: an empty page whose rows take no touch.
  Tap(kSourceX[4], kSourceY);
  EXPECT_EQ(Page(), std::make_pair(0, 0));
  Tap(kRowX, kRowY[0]);
  Tap(kBarX, kPageDown);
  EXPECT_EQ(GetAppID(), GUI_APP_PLAY_LIST);
  List()->OnButton(2040);
  EXPECT_TRUE(log_.Has("Event ID Error - 2040 event\n"));
}

TEST_F(PlayListTest, BothCardsAreListedWhenTheSecondIsThere) {
  Put({"/mnt/mmc/INF/20240501_100000_INF_1.avi", "/mnt/mmc1/INF/20240501_110000_INF_1.avi",
       "/mnt/mmc1/PARK/20240501_090000_PRK_1.avi"});
  for (auto [mask, total] : {std::pair<int, int>{1, 1}, {3, 3}}) {
    GetBlackBoxAppInfo()->sdReady = static_cast<uint8_t>(mask);
    EnterPlayList();
    EXPECT_EQ(P().totalNum, total) << "mask " << mask;
  }
  char path[kFileListPathSize];
  ASSERT_EQ(GetPlayListFilePath(1, path), 1);
  EXPECT_STREQ(path, "/mnt/mmc1/PARK/20240501_090000_PRK_1.avi");
  ASSERT_EQ(GetPlayListFilePath(3, path), 1);
  EXPECT_STREQ(path, "/mnt/mmc1/INF/20240501_110000_INF_1.avi");
}

}  // namespace
