// The touch calibration (app 2): five targets touched in turn, the raw
// samples of each press read through tslib, their centres checked and
// fitted, and the result written as pointercal; then the screen that asked
// for the calibration comes back (the live screen through a record start,
// the settings, the factory check, or corvad's own screen).
//
// A thread of its own samples the panel: it waits on the touch device and
// on a stop descriptor, never in sleeps, so it costs nothing while nobody
// touches and ends within a few milliseconds of Exit. It never draws and
// never switches screens: it reports each target to draw and its end
// through corvis's own queue 2000, and the receive thread, which runs every
// screen, draws them and goes on to the next screen. Reports of a run that
// was left are dropped.
#pragma once
#include <pthread.h>

#include <atomic>
#include <string>

#include "app_screen.h"
#include "calibration/calibration_fit.h"
#include "calibration/pointercal.h"

struct tsdev;

class CCalibration : public AppScreen<CCalibrationScreen> {
 public:
  CCalibration(int id, const char* name, void* surface, void** fonts, int panelWidth, int panelHeight, int screenWidth,
               int screenHeight);
  ~CCalibration() override;

  void SetStartApp(int app) override { returnApp_ = app; }
  void Exit() override;
  void Update() override {}
  void Reload() override;
  void onKeyEvent(KEY_MESSAGE key) override;
  void onTimerEvent(TIMER_MESSAGE timer) override;
  void onMouseEvent(MOUSE_MESSAGE mouse) override;
  // The thread's reports (GUI_MSG_ID_UI_CALIBRATION_REPORT) and the
  // notices every screen logs.
  void onUserEvent(USER_MESSAGE user) override;

  int StartApp() const { return returnApp_; }
  bool Sampling() const { return threadMade_; }

 private:
  // What a report asks of the receive thread.
  enum Report : int32_t { kDrawTarget = 1, kDone = 2 };

  static void* ThreadMain(void* self);
  void Thread();
  // One pass over the five targets; false when stopped.
  bool Pass();
  bool SampleTarget(int target);
  // Waits ms for a stop; false when stopped.
  bool Pause(int ms);
  // One raw sample into *s; false when stopped.
  bool Read(ts_sample* s);
  void ClearBuf();
  void Send(Report what, int target, int state);
  bool Stopping() const { return stopping_.load(); }
  void DrawCross(int x, int y, int kind);
  void Finish(bool saved);
  void Join();

  int panelW_, panelH_, screenW_, screenH_;
  int returnApp_ = 0;
  int firstCalibration_ = 0;
  CALIBRATION cal_ = {};
  // What the thread was given at Reload (the environment is the receive
  // thread's).
  std::string device_;
  int rawMax_ = 4095;
  PointercalTarget target_;
  tsdev* ts_ = nullptr;
  bool threadMade_ = false;
  pthread_t thread_{};
  int stop_ = -1;  // an event descriptor: Exit signals it, the thread polls it
  std::atomic<bool> stopping_{false};
  // The run whose reports are taken (Reload starts one, Exit ends it), and
  // the one the thread reports as.
  std::atomic<int32_t> run_{0};
  int32_t threadRun_ = 0;
};

CApplicationBase* MakeCalibrationApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
