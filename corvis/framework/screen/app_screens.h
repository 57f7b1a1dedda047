// What the switcher reaches of six screens beyond CApplicationBase: the
// screen classes (CNotification, CRecording, ...) derive from these, so the
// switcher knows their further entry points without knowing the screens.
#pragma once
#include "screen/app_base.h"

// App 0: the notification screen, entered with a kind and a parameter.
class CNotificationScreen : public CApplicationBase {
 public:
  using CApplicationBase::Reload;
  virtual void Reload(int kind, int param) = 0;
};

// App 1: the live and recording screen.
class CRecordingScreen : public CApplicationBase {
 public:
  using CApplicationBase::Reload;
  virtual void Reload(int loadType) = 0;
  virtual void SetSleepMode(int on) = 0;
  virtual void MainMenuOn() = 0;
};

// App 2: the touch calibration, which returns to the app it came from.
class CCalibrationScreen : public CApplicationBase {
 public:
  virtual void SetStartApp(int id) = 0;
};

// App 4: the play list, which rescans the cards.
class CPlayListScreen : public CApplicationBase {
 public:
  virtual void FileScan() = 0;
};

// App 6: the settings screen.
class CListSettingScreen : public CApplicationBase {
 public:
  virtual void DisplayOn(int page) = 0;
  virtual void SysInfoOn(int page) = 0;
  virtual void GotoLive() = 0;
};

// App 9: the integrity report, entered with a kind.
class CKSIntegrityScreen : public CApplicationBase {
 public:
  using CApplicationBase::Reload;
  virtual void Reload(int kind) = 0;
  virtual void SetStartApp(int id) = 0;
};
