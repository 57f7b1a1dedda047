// The settings screen's navigation record and the rows of its tables: a
// main row per category, a list row per list of a category, an item row per
// choice of a list. The settings screen owns the tables and the record; the
// settings windows read them.
#pragma once
#include <cstdint>

struct LISTSETTING_ITEM_ROW {
  int32_t key;    // setting number, -1 where the item is no setting
  int32_t value;  // the value it stands for
  int32_t text;   // string index
};

struct LISTSETTING_LIST_ROW {
  int32_t listIndex;
  int32_t type;  // 1 choice list, 2 calibration, 3 time, 4 format, 5 folders, 6 information, 7 ADAS lines
  int32_t itemCount;
  int32_t title;                      // string index
  const LISTSETTING_ITEM_ROW* items;  // null where the type has none
};

struct LISTSETTING_MAIN_ROW {
  int32_t mainIndex;
  int32_t entryFlag;  // 0 list page, 6 system information, 1 the first list's choices
  int32_t lists;
  int32_t title;  // string index
  const LISTSETTING_LIST_ROW* listTable;
};

// Where the user is in the settings.
struct LISTSETTING_VARIABLE {
  int32_t mainIndex;
  int32_t listIndex;  // first list of the page; once a list is opened, that list
  int32_t listPage;   // lists per page
  int32_t listTotal;
  int32_t itemIndex;  // first item of the page
  int32_t itemPage;
  int32_t itemTotal;
  LISTSETTING_MAIN_ROW main;  // the category's main row
  int32_t reserved[5];
};
