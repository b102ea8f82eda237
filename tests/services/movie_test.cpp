// Movie views over the stand-in of QuickTime's library (tests/stand_ins/quicktime_playing.cpp),
// whose call log the cases read: start-up as the settings ask, playback and its events, the script
// action, the guards of a view without a movie, the global primitives and the end of the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/resource_data.h"
#include "kernel/settings_block.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/graphics_support.h"
#include "tests/support/image_support.h"
#include "tests/support/marker_window.h"
#include "tests/support/print_output.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/window_support.h"

namespace {

// A subclass of obj-movie that notes its events, as win does for windows.
const char kMovieLibrary[] = R"(
(define mv (new-class 'mv obj-movie))
(mv (defslot name :default nil))
(mv (defslot parent :default nil))
(mv (defslot constructor-list :default nil))
(mv (defslot handles-mouse? :default t))
(mv (define (playing-start) (note 'playing-start name)))
(mv (define (playing-end) (note 'playing-end name)))
(mv (define (auto-place) (note 'auto-place name)))
(mv (defslot cue-throws :default nil))
(mv (define (movie-callback _c _a) (note 'movie-callback name _c _a) (if cue-throws (throw 'cue _c))))
(mv (define (destroy) (destroy-c)))
(mv (define (size-update _w _h) nil))
(mv (define (position-update _x _y) nil))
(mv (define (show-event) nil))
(mv (define (hide-event) nil))
(mv (define (activate) nil))
(mv (define (deactivate) nil))
(mv (define (activate-focus) nil))
(mv (define (deactivate-focus) nil))
(mv (define (activate-cursor _x _y) nil))
(mv (define (enter-mouse) nil))
(mv (define (exit-mouse) nil))
(mv (define (mouse-move-system _x _y) nil))
(mv (define (mouse-drag-system _x _y) nil))
(mv (define (mouse-down-system _x _y) nil))
(mv (define (mouse-up-system _x _y) nil))
(mv (define (ready-mouse-drag? _x _y) nil))
(mv (define (window-paint) nil))
(define (movie _name _parent _props)
  (let ((_m (make-object mv _name _parent _props)))
    (_m (show))
    _m))
)";

// A movie of a second at scale 600, 160 by 120, red, a video and a sound track.
const char kSecondMovie[] = "duration 600\nscale 600\nbox 0 0 160 120\ncolour 255 0 0\ntrack vide 1\ntrack soun 0\n";

class MovieTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    SetEnvironmentVariableA("KAVREL_QT_LOG", LogPath().c_str());
    StartWith([] { PrefSettings.frameFlags |= kFrameQuickTime; }, true);
  }
  // A case may end with paints pending: the exit hook closes the movie views, which draws.
  void TearDown() override {
    PaintTest::TearDown();
    SetEnvironmentVariableA("KAVREL_QT_LOG", nullptr);
    SetEnvironmentVariableA("KAVREL_QT_VERSION", nullptr);
    SetEnvironmentVariableA("KAVREL_QT_FAIL", nullptr);
  }

  // The modules started again with the settings changed, the stand-in found or not.
  void StartWith(const std::function<void()>& change, bool standIn) {
    if (standIn) SetDllDirectoryA((TestProgramFolder() + "quicktime").c_str());
    Restart(change);
    SetDllDirectoryA(nullptr);
    Run(kPaintLibrary);
    if (Run("(bound? 'obj-movie)") == "t") Run(kMovieLibrary);
  }

  // The events of the movie views and the errors, taken from the log.
  std::string MovieLog() {
    return Run("(collect-if (lambda (_e) (memq (car _e) '(playing-start playing-end auto-place movie-callback error)))"
               " (take-log) nil)");
  }
  std::string LogPath() const { return scratch_.File("quicktime.log"); }
  // The calls since the last reading, one a line.
  std::string Calls() {
    std::string log = ReadWholeFile(LogPath());
    DeleteFileA(LogPath().c_str());
    return log;
  }
  // The calls whose lines begin with one of the names, joined by "; ".
  static std::string Only(const std::string& calls, const std::vector<std::string>& names) {
    std::istringstream in(calls);
    std::string line, kept;
    while (std::getline(in, line))
      for (const std::string& name : names)
        if (line.compare(0, name.size(), name) == 0 && (line.size() == name.size() || line[name.size()] == ' ')) {
          kept += (kept.empty() ? "" : "; ") + line;
          break;
        }
    return kept;
  }
  std::string MovieFile(const char* name, const std::string& text) {
    WriteWholeFile(scratch_.File(name), text);
    return scratch_.File(name);
  }
  // A movie view of 160 by 136 (the bar below the movie) in a window of its own, loaded.
  void OpenLoaded(const std::string& path, const char* properties = ":controller? t") {
    Run("(define w (top 'w 30 30 200 180))");
    Run(std::string("(define m (movie 'm w '(:position (10 . 10) :size (136 . 160) :pathname \"x\" ") + properties + ")))");
    Run("(m (load-from-pathname " + Quoted(path) + "))");
    Pump();
  }
  void IdlePasses(int n) {
    for (int i = 0; i < n; i++) Pump();
  }

  ScratchFolder scratch_;
};

TEST_F(MovieTest, StartIdlesIntoPlayingStartThenPlayingEndTwiceAndPlayDoesNotPreroll) {
  OpenLoaded(MovieFile("second.mov", kSecondMovie));
  EXPECT_EQ(MovieLog(), "((auto-place m))");
  Calls();
  Run("(m (start))");
  EXPECT_EQ(Run("(m (done?))"), "()");
  EXPECT_EQ(Calls(), "");  // carried out at the next idle call
  IdlePasses(8);
  EXPECT_EQ(MovieLog(), "((playing-start m) (playing-end m))");
  std::string calls = Calls();
  EXPECT_EQ(Only(calls, {"SetMovieActive", "MCActivate", "PrerollMovie", "MCDoAction"}),
            "SetMovieActive 1; MCActivate 1; PrerollMovie 0 0; MCDoAction 8 65536");
  EXPECT_EQ(Run("(m (done?))"), "t");
  EXPECT_EQ(Run("(m (get-movie-time))"), "1000");

  Run("(m (go-to-beginning))");
  Run("(m (play))");
  IdlePasses(8);
  EXPECT_EQ(MovieLog(), "((playing-start m) (playing-end m))");
  calls = Calls();
  EXPECT_EQ(Only(calls, {"PrerollMovie"}), "");
  EXPECT_EQ(Only(calls, {"MCDoAction"}), "MCDoAction 12 0/1; MCDoAction 8 65536");
}

TEST_F(MovieTest, StopBeforeTheIdleCallCancelsTheStartWithoutAnyCall) {
  OpenLoaded(MovieFile("second.mov", kSecondMovie));
  Calls();
  Run("(m (start)) (m (stop))");
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(Run("(m (done?))"), "t");
  IdlePasses(3);
  EXPECT_EQ(Only(Calls(), {"MoviesTask", "MCDoAction", "PrerollMovie"}), "");
  EXPECT_EQ(MovieLog(), "((auto-place m))");
}

TEST_F(MovieTest, SizesTimesAndTracks) {
  struct Case {
    const char* form;
    const char* answer;
  };
  // A sound-only movie: no box, so 100 wide and 0 high, 16 high with the bar.
  OpenLoaded(MovieFile("sound.mov", "duration 1500\nscale 600\ntrack soun 1\n"));
  for (const Case& c : std::vector<Case>{{"(m (standard-size))", "(16 . 100)"},
                                         {"(m (get-movie-rect :right))", "0"},
                                         {"(m (get-duration))", "2500"},
                                         {"(m (get-nb-track))", "1"},
                                         {"(m (get-track-type 1))", "soun"},
                                         {"(m (track-enabled? 1))", "t"},
                                         {"(m (get-track-type 2))", "    "},
                                         {"(m (track-enabled? 2))", "()"},
                                         {"(m (track-enabled? 0))", "()"},
                                         {"(m (set-track-enabled 2 t))", ""},
                                         {"(m (set-controller? nil))", ""},
                                         {"(m (standard-size))", "(0 . 100)"},
                                         {"(m (set-looping? t))", "t"},
                                         {"(m (get-looping?))", "t"},
                                         {"(m (set-volume 100))", ""},
                                         {"(m (get-volume))", "100"}})
    EXPECT_EQ(Run(c.form), c.answer) << c.form;
  Calls();
  // 2.5 s at scale 600 is 1500 units; the controller is asked for 2500 at scale 1000.
  Run("(m (go-to-end))");
  EXPECT_EQ(Only(Calls(), {"MCDoAction"}), "MCDoAction 12 2500/1000");
  EXPECT_EQ(Run("(m (get-movie-time))"), "2500");
  Run("(m (go-to 1000))");
  EXPECT_EQ(Run("(m (get-movie-time))"), "1000");
}

TEST_F(MovieTest, ACueSendsMovieCallbackAndAThrowArrivesAfterMoviesTaskReturned) {
  OpenLoaded(MovieFile("cue.mov", std::string(kSecondMovie) + "cue 150 chapter two words\ncue 300 bare\n"));
  Log();
  Run("(m (play))");
  IdlePasses(3);
  // The first pass moves the movie past the first cue before it tells that the movie plays.
  EXPECT_EQ(MovieLog(), "((movie-callback m chapter two words) (playing-start m) (movie-callback m bare ))");
  EXPECT_EQ(Run("(m (get-movie-time))"), "750");
  Run("(m (stop)) (m (go-to-beginning)) (m (play)) (put! m cue-throws t)");
  Calls();
  EXPECT_EQ(Run("(catch 'cue (process-events) 'no-throw)"), "chapter");
  std::string calls = Calls();
  // Nothing more of the pass after MoviesTask: the throw left the idle work there.
  EXPECT_EQ(calls.substr(calls.rfind("MoviesTask")), "MoviesTask\n");
}

TEST_F(MovieTest, APathnameViewBeforeLoadingAndAfterAFailedLoadHasNoMovie) {
  Run("(define w (top 'w 30 30 200 180))");
  Run("(define p (movie 'p w '(:position (10 . 10) :size (100 . 100) :pathname \"x\" :controller? t)))");
  Pump();
  Calls();
  IdlePasses(2);
  Repaint();
  Run("(p (stop))");
  EXPECT_EQ(Only(Calls(), {"MoviesTask", "MCIdle", "MCDraw", "UpdateMovie", "MCDoAction", "MCGetControllerInfo"}), "");
  EXPECT_EQ(Run("(p (done?))"), "t");
  Log();
  Run("(p (start))");
  Run("(p (get-duration))");
  EXPECT_EQ(MovieLog(), "((error 62 #<win p>) (error 62 #<win p>))");
  Run(("(p (load-from-pathname " + Quoted(scratch_.File("missing.mov")) + "))").c_str());
  EXPECT_EQ(MovieLog(), "((error 62 -43))");
  EXPECT_EQ(Run("(p (done?))"), "t");
  Run("(p (go-to 10))");
  EXPECT_EQ(MovieLog(), "((error 62 #<win p>))");
  // A movie that QuickTime refuses to make: the same, with its code.
  SetEnvironmentVariableA("KAVREL_QT_FAIL", "NewMovieFromFile=-2048");
  Run(("(p (load-from-pathname " + Quoted(MovieFile("second.mov", kSecondMovie)) + "))").c_str());
  SetEnvironmentVariableA("KAVREL_QT_FAIL", nullptr);
  EXPECT_EQ(MovieLog(), "((error 62 -2048))");
  EXPECT_EQ(Only(Calls(), {"OpenMovieFile", "NewMovieFromFile", "CloseMovieFile"}),
            "OpenMovieFile missing.mov 1; OpenMovieFile second.mov 1; NewMovieFromFile 0; CloseMovieFile");
}

TEST_F(MovieTest, GlobalPrimitivesAndTheEndOfTheProgram) {
  const std::string path = MovieFile("second.mov", kSecondMovie);
  EXPECT_EQ(Run("(movie-present?)"), "()");
  EXPECT_EQ(Run("(get-duration-movie " + Quoted(path) + ")"), "1000");
  OpenLoaded(path);
  Run("(define n (movie 'n w '(:position (10 . 10) :size (50 . 50))))");
  EXPECT_EQ(Run("(movie-present?)"), "t");
  EXPECT_EQ(Run("(map (lambda (_m) (_m name)) (all-movies))"), "(m n)");
  Run("(m (play))");
  Pump();
  Calls();
  Run("(stop-movies)");
  EXPECT_EQ(Only(Calls(), {"MCDoAction"}), "MCDoAction 8 0");
  EXPECT_EQ(Run("(m (done?))"), "t");
  Run("(m (play))");
  Pump();
  Calls();
  // At the end every movie is stopped and closed, the newest first, then QuickTime ends.
  StartWith([] {}, false);
  const std::string calls = Calls();
  EXPECT_EQ(Only(calls, {"MCDoAction", "DisposeMovieController", "DisposeMovie", "ExitMovies", "TerminateQTML"}),
            "DisposeMovieController; DisposeMovie; MCDoAction 8 0; DisposeMovieController; DisposeMovie; "
            "ExitMovies; TerminateQTML");
  EXPECT_EQ(Run("(bound? 'obj-movie)"), "()");
  Log();
  Run("(get-duration-movie " + Quoted(path) + ")");
  EXPECT_EQ(MovieLog(), "((error 36 -4))");
}

// A movie view drawn into its owner's cache shows the frame's picture (the stand-in's movie colour),
// and its cache is brought up to date as soon as the movie ends.
TEST_F(MovieTest, AMovieInACachedViewShowsItsPosterColour) {
  Run("(define w (top 'w 30 30 200 180))");
  Run("(define c (view 'c w '(:position (0 . 0) :size (180 . 200))))");
  Run("(c (set-offscreen? t))");
  Run("(define m (movie 'm c '(:position (10 . 10) :size (120 . 160) :pathname \"x\")))");
  Run("(m (load-from-pathname " + Quoted(MovieFile("blue.mov", "duration 300\nscale 600\nbox 0 0 160 120\ncolour 0 0 255\n")) +
      "))");
  Repaint();
  UpdateWindow(Hwnd("w"));
  EXPECT_EQ(Pixel(Hwnd("m"), 40, 40), "0 0 255");
  EXPECT_EQ(Pixel(Hwnd("c"), 5, 5), "255 255 255");
  Calls();
  Run("(m (play))");
  IdlePasses(4);
  EXPECT_EQ(MovieLog(), "((playing-start m) (playing-end m))");
  const std::string calls = Calls();
  // The end of the movie redraws the cache at once: a picture of the frame is drawn into the world.
  EXPECT_NE(calls.find("GetMoviePict"), std::string::npos) << calls;
  EXPECT_NE(calls.find("DrawPicture (0 0 120 160)"), std::string::npos) << calls;
  Repaint();
  EXPECT_EQ(Pixel(Hwnd("m"), 40, 40), "0 0 255");
}

// A movie view printed in a cached window shows the frame's picture on the page, whether the window
// prints the image of its cache or draws its tree again.
TEST_F(MovieTest, APrintedMovieShowsItsPosterColour) {
  if (OutputPath().empty()) GTEST_SKIP() << "no printer session (KAVREL_PRINTER=1)";
  TestResources resources;  // the colours of the cache's 8-bit image
  resources.Add(kColorTableResource, 501, ScreenPaletteClut());
  Run("(define w (top 'w 30 30 200 180))");
  Run("(w (set-offscreen? t))");
  Run("(define m (movie 'm w '(:position (10 . 10) :size (120 . 160) :pathname \"x\")))");
  Run("(m (load-from-pathname " + Quoted(MovieFile("blue.mov", "duration 300\nscale 600\nbox 0 0 160 120\ncolour 0 0 255\n")) +
      "))");
  Repaint();
  Run("(define (init-header _rect) '(36 36 576 756))");
  for (const char* bitmap : {"t", "()"}) {
    DeleteFileA(OutputPath().c_str());
    DialogDriver driver(IDOK);
    EXPECT_EQ(Run(std::string("(w (with-printer (lambda () (w (print-window () ") + bitmap + " ())))))"), "0") << Log();
    driver.Wait();
    ASSERT_EQ(PageCount(WaitForPdf()), 1) << bitmap;
    PageImage page = RenderPage(1, 72);
    ASSERT_EQ(page.width, 612);
    EXPECT_LT(page.At(36 + 90, 36 + 70), 128) << bitmap;   // inside the movie, at (80, 60) of the window
    EXPECT_GT(page.At(36 + 90, 36 + 160), 200) << bitmap;  // the window below it, white
  }
}

// A view that takes the mouse gets its presses in its own window procedure, which offers them
// to the controller first.
TEST_F(MovieTest, AClickOnTheViewReachesTheController) {
  OpenLoaded(MovieFile("second.mov", kSecondMovie));
  Calls();
  ASSERT_TRUE(SendPointerTo(Hwnd("m"), 20, 20));
  ASSERT_TRUE(SendMouseButton(MOUSEEVENTF_LEFTDOWN));
  ASSERT_TRUE(SendMouseButton(MOUSEEVENTF_LEFTUP));
  Pump();
  EXPECT_EQ(Only(Calls(), {"MCIsPlayerEvent"}), "MCIsPlayerEvent 1; MCIsPlayerEvent 2");
}

// The start-up cases that show no alert.
TEST_F(MovieTest, StartUpAsTheSettingsAsk) {
  const std::string marker = scratch_.File("installer.txt");
  SetEnvironmentVariableA("KAVREL_QT_INSTALLER_MARKER", marker.c_str());
  struct Case {
    const char* name;
    bool flag;
    uint8_t quickTimeFlags;
    bool standIn;
    const char* expectedCalls;
    const char* bound;
    const char* quickTime;
    const char* version;
    const char* versionCalls;
  } cases[] = {
      {"flag off, stand-in", false, 0, true, "", "()", "()", "117440512", "InitializeQTML 0; Gestalt qtim; TerminateQTML"},
      {"flag off, none", false, 0, false, "", "()", "()", "0", ""},
      {"flag on, stand-in", true, 0x0C, true, "InitializeQTML 6; Gestalt qtim; EnterMovies", "t", "t", "117440512", ""},
      {"flag on, none", true, 0x0C, false, "", "()", "()", "0", ""},
  };
  for (const Case& c : cases) {
    StartWith([] {}, false);
    Calls();
    StartWith(
        [&] {
          if (c.flag) PrefSettings.frameFlags |= kFrameQuickTime;
          PrefSettings.quickTimeFlags = c.quickTimeFlags;
        },
        c.standIn);
    EXPECT_EQ(Only(Calls(), {"InitializeQTML", "Gestalt", "EnterMovies"}), c.expectedCalls) << c.name;
    EXPECT_EQ(Run("(bound? 'obj-movie)"), c.bound) << c.name;
    EXPECT_EQ(Run("(quicktime?)"), c.quickTime) << c.name;
    if (c.standIn) SetDllDirectoryA((TestProgramFolder() + "quicktime").c_str());
    EXPECT_EQ(Run("(quicktime-version)"), c.version) << c.name;
    SetDllDirectoryA(nullptr);
    // Without QuickTime in use, QuickTime is started with no options for the question only.
    EXPECT_EQ(Only(Calls(), {"InitializeQTML", "Gestalt", "TerminateQTML"}), c.versionCalls) << c.name;
  }
  EXPECT_FALSE(PathExists(marker));
  SetEnvironmentVariableA("KAVREL_QT_INSTALLER_MARKER", nullptr);
}

}  // namespace
