// QuickTime for Windows, loaded at run time: its library, the routines the runtime calls, and the
// records they take.
#pragma once

#include <windows.h>

#include <cstdint>

// QuickTime's file record (FSSpec): volume reference, parent folder id and a counted name, packed
// on 2-byte boundaries as QuickTime lays it out.
#pragma pack(push, 2)
struct QuickTimeFileRecord {
  int16_t volume;
  int32_t parentFolder;
  uint8_t name[256];
};
#pragma pack(pop)
static_assert(sizeof(QuickTimeFileRecord) == 262, "QuickTime's file record is 262 bytes");

// QuickTime's result codes for a record filled as far as the file system allowed.
constexpr int16_t kQuickTimeNoSuchVolume = -35;
constexpr int16_t kQuickTimeFileNotFound = -43;
constexpr int16_t kQuickTimeFolderNotFound = -120;
// Answered in QuickTime's place when it is not loaded: the operation is not available.
constexpr int16_t kQuickTimeUnavailable = -4;
// Answered for a name that QuickTime cannot take (longer than 255 characters).
constexpr int16_t kQuickTimeBadName = -37;
// QuickTime's answer to a parameter it cannot take.
constexpr int16_t kQuickTimeParameterError = -50;

// QuickTime's objects, opaque to the runtime.
typedef struct QuickTimeMovieObject* QTMovie;
typedef struct QuickTimeControllerObject* QTController;
typedef struct QuickTimePortObject* QTPort;
typedef struct QuickTimeDeviceObject* QTDevice;
typedef struct QuickTimePictureObject* QTPicture;
typedef struct QuickTimeTimeBaseObject* QTTimeBase;
typedef struct QuickTimeTrackObject* QTTrack;
typedef struct QuickTimeMediaObject* QTMedia;
// Building movies: QuickTime's relocatable blocks (atom containers, pictures, image descriptions
// and sample data are such handles), atoms as offsets in a container, pixel maps of worlds.
typedef char** QTHandle;
typedef int32_t QTAtom;
typedef struct QuickTimePixMapObject** QTPixMap;
constexpr QTAtom kQTContainerRoot = 0;  // the parent "atom" that stands for the container itself

#pragma pack(push, 2)
// QuickTime's rectangle: 16-bit top, left, bottom, right.
struct QTRect {
  int16_t top, left, bottom, right;
};
// A time: a 64-bit value in units of the scale, on a time base.
struct QTTimeRecord {
  int32_t valueHigh;
  uint32_t valueLow;
  int32_t scale;
  QTTimeBase base;
};
// QuickTime's event record, made from a native message.
struct QTEventRecord {
  uint16_t what;
  uint32_t message;
  uint32_t when;
  int16_t whereV, whereH;
  uint16_t modifiers;
};
// QuickTime's colour: 16 bits a channel.
struct QTRGBColor {
  uint16_t red, green, blue;
};
// A transformation matrix: nine 32-bit elements, the third row holding the translation.
struct QTMatrix {
  int32_t element[3][3];
};
#pragma pack(pop)

// The drawing procedures of a port; the runtime replaces only the one that copies bits.
typedef void(CALLBACK* QTBitsProc)(const void* bits, const QTRect* source, const QTRect* destination,
                                   int16_t mode, void* mask);
struct QTDrawingProcs {
  void* before[8];  // text, line, rect, rounded rect, oval, arc, polygon, region
  QTBitsProc bits;
  void* after[9];   // comment, text measure, picture get and put, opcode, glyphs and the spares
};

// The filter a movie controller calls before it handles an action; true keeps the controller from
// handling it. The reference is the one given when the filter was installed.
typedef uint8_t(CALLBACK* QTActionFilter)(QTController controller, int16_t action, void* parameter,
                                          intptr_t reference);

// The file-record entry (FSMakeFSSpec): volume reference, folder id and a counted path, into the record.
typedef int16_t (*FSMakeFSSpecEntry)(int16_t volume, int32_t folder, const uint8_t* name,
                                     QuickTimeFileRecord* record);

// Every routine the runtime calls, resolved together: QuickTime counts as present only when the
// library has all of them.
struct QuickTimeRoutines {
  int16_t (*InitializeQTML)(int32_t flags);
  void (*TerminateQTML)();
  int16_t (*Gestalt)(uint32_t selector, int32_t* response);
  int16_t (*EnterMovies)();
  void (*ExitMovies)();
  void (*GetPort)(QTPort* port);
  void (*SetPort)(QTPort port);
  void (*GetGWorld)(QTPort* port, QTDevice* device);
  void (*SetGWorld)(QTPort port, QTDevice device);
  QTPort (*CreatePortAssociation)(void* window, void* storage, int32_t flags);
  void (*DestroyPortAssociation)(QTPort port);
  QTMovie (*NewMovie)(int32_t flags);
  void (*DisposeMovie)(QTMovie movie);
  QTController (*NewMovieController)(QTMovie movie, const QTRect* box, int32_t flags);
  void (*DisposeMovieController)(QTController controller);
  int16_t (*CloseComponent)(QTController controller);
  int32_t (*MCSetActionFilterWithRefCon)(QTController controller, QTActionFilter filter, intptr_t reference);
  int16_t (*OpenMovieFile)(const QuickTimeFileRecord* file, int16_t* reference, int8_t permission);
  int16_t (*NewMovieFromFile)(QTMovie* movie, int16_t reference, int16_t* resourceId, uint8_t* name,
                              int16_t flags, uint8_t* changed);
  int16_t (*CloseMovieFile)(int16_t reference);
  void (*GetMovieBox)(QTMovie movie, QTRect* box);
  int32_t (*MCDoAction)(QTController controller, int16_t action, void* parameter);
  int32_t (*MCPositionController)(QTController controller, const QTRect* movieBox, const QTRect* controllerBox,
                                  int32_t flags);
  void (*SetMovieActive)(QTMovie movie, uint8_t active);
  int32_t (*MCActivate)(QTController controller, QTPort window, uint8_t activate);
  int32_t (*MCSetVisible)(QTController controller, uint8_t visible);
  int32_t (*MCSetControllerBoundsRect)(QTController controller, const QTRect* bounds);
  int32_t (*MCDraw)(QTController controller, QTPort window);
  int16_t (*UpdateMovie)(QTMovie movie);
  QTPicture (*GetMoviePict)(QTMovie movie, int32_t time);
  int32_t (*GetMovieTime)(QTMovie movie, QTTimeRecord* time);
  void (*DrawPicture)(QTPicture picture, const QTRect* box);
  void (*KillPicture)(QTPicture picture);
  int32_t (*MCGetControllerInfo)(QTController controller, int32_t* flags);
  int16_t (*PrerollMovie)(QTMovie movie, int32_t time, int32_t rate);
  int32_t (*GetMoviePreferredRate)(QTMovie movie);
  void (*MoviesTask)(QTMovie movie, int32_t maxMilliseconds);
  int32_t (*MCIdle)(QTController controller);
  int32_t (*MCIsPlayerEvent)(QTController controller, const QTEventRecord* event);
  void (*NativeEventToMacEvent)(const MSG* message, QTEventRecord* event);
  QTTimeBase (*GetMovieTimeBase)(QTMovie movie);
  int32_t (*GetMovieTimeScale)(QTMovie movie);
  int32_t (*GetMovieDuration)(QTMovie movie);
  int32_t (*GetMovieTrackCount)(QTMovie movie);
  QTTrack (*GetMovieIndTrack)(QTMovie movie, int32_t index);
  uint8_t (*GetTrackEnabled)(QTTrack track);
  void (*SetTrackEnabled)(QTTrack track, uint8_t enabled);
  QTMedia (*GetTrackMedia)(QTTrack track);
  void (*GetMediaHandlerDescription)(QTMedia media, uint32_t* type, uint8_t* name, uint32_t* creator);
  int16_t (*NewGWorldFromHBITMAP)(QTPort* world, void* colours, QTDevice device, int32_t flags, void* bitmap,
                                  void* dc);
  void (*DisposeGWorld)(QTPort world);
  FSMakeFSSpecEntry FSMakeFSSpec;
  // Editing movies, tracks and media.
  int16_t (*CreateMovieFile)(const QuickTimeFileRecord* file, uint32_t creator, int16_t script, int32_t flags,
                             int16_t* reference, QTMovie* movie);
  int16_t (*AddMovieResource)(QTMovie movie, int16_t reference, int16_t* resourceId, const uint8_t* name);
  void (*FlattenMovie)(QTMovie movie, int32_t flags, const QuickTimeFileRecord* file, uint32_t creator,
                       int16_t script, int32_t fileFlags, int16_t* resourceId, const uint8_t* name);
  int16_t (*GetMoviesError)();
  QTTrack (*NewMovieTrack)(QTMovie movie, int32_t width, int32_t height, int16_t volume);
  QTMedia (*NewTrackMedia)(QTTrack track, uint32_t type, int32_t timeScale, QTHandle dataReference,
                           uint32_t dataReferenceType);
  int16_t (*BeginMediaEdits)(QTMedia media);
  int16_t (*EndMediaEdits)(QTMedia media);
  int16_t (*InsertMediaIntoTrack)(QTTrack track, int32_t trackStart, int32_t mediaTime, int32_t mediaDuration,
                                  int32_t rate);
  void (*SetMovieSelection)(QTMovie movie, int32_t start, int32_t duration);
  int16_t (*AddMovieSelection)(QTMovie movie, QTMovie source);
  int16_t (*InsertMovieSegment)(QTMovie source, QTMovie destination, int32_t sourceStart, int32_t sourceDuration,
                                int32_t destinationStart);
  // Atom containers.
  int16_t (*QTNewAtomContainer)(QTHandle* container);
  int16_t (*QTRemoveChildren)(QTHandle container, QTAtom parent);
  int16_t (*QTDisposeAtomContainer)(QTHandle container);
  QTAtom (*QTFindChildByIndex)(QTHandle container, QTAtom parent, uint32_t type, int16_t index, int32_t* id);
  QTAtom (*QTFindChildByID)(QTHandle container, QTAtom parent, uint32_t type, int32_t id, int16_t* index);
  int16_t (*QTSetAtomData)(QTHandle container, QTAtom atom, int32_t size, const void* data);
  int16_t (*QTInsertChild)(QTHandle container, QTAtom parent, uint32_t type, int32_t id, int16_t index,
                           int32_t size, const void* data, QTAtom* atom);
  int16_t (*QTInsertChildren)(QTHandle container, QTAtom parent, QTHandle children);
  int16_t (*AddMediaSample)(QTMedia media, QTHandle data, int32_t offset, int32_t size, int32_t duration,
                            QTHandle description, int32_t samples, int16_t flags, int32_t* sampleTime);
  void (*SetIdentityMatrix)(QTMatrix* matrix);
  // QuickTime's memory.
  QTHandle (*NewHandleClear)(int32_t size);
  void (*DisposeHandle)(QTHandle handle);
  int32_t (*GetHandleSize)(QTHandle handle);
  int16_t (*PtrToHand)(const void* bytes, QTHandle* handle, int32_t size);
  int16_t (*HandAndHand)(QTHandle from, QTHandle to);
  int16_t (*PtrAndHand)(const void* bytes, QTHandle to, int32_t size);
  int16_t (*MemError)();
  char* (*NewPtr)(int32_t size);
  void (*DisposePtr)(char* pointer);
  // Image worlds, drawing and compression.
  int16_t (*QTNewGWorld)(QTPort* world, int32_t depth, const QTRect* bounds, void* colours, QTDevice device,
                         int32_t flags);
  QTPixMap (*GetGWorldPixMap)(QTPort world);
  uint8_t (*LockPixels)(QTPixMap pixels);
  void (*ClipRect)(const QTRect* box);
  void (*PaintRect)(const QTRect* box);
  void (*RGBForeColor)(const QTRGBColor* colour);
  void (*RGBBackColor)(const QTRGBColor* colour);
  void (*SetStdCProcs)(QTDrawingProcs* procs);
  void (*SetPortGrafProcs)(QTPort port, QTDrawingProcs* procs);
  void (*StdBits)(const void* bits, const QTRect* source, const QTRect* destination, int16_t mode, void* mask);
  int16_t (*CompressSequenceBegin)(int32_t* sequence, QTPixMap source, QTPixMap previous, const QTRect* box,
                                   const QTRect* previousBox, int16_t depth, uint32_t codecType, void* codec,
                                   int32_t spatialQuality, int32_t temporalQuality, int32_t keyFrameRate,
                                   void* colours, int16_t flags, QTHandle description);
  int16_t (*GetCSequenceMaxCompressionSize)(int32_t sequence, QTPixMap source, int32_t* size);
  int16_t (*CompressSequenceFrame)(int32_t sequence, QTPixMap source, const QTRect* box, int16_t flags, char* data,
                                   int32_t* dataSize, uint8_t* similarity, void* completion);
  int16_t (*CDSequenceEnd)(int32_t sequence);
};

// Every routine the runtime calls, by name, in the order of QuickTimeRoutines: the loader resolves
// each, and the tests' stand-in of the library is checked against the same list. X(Name) stands
// for one routine.
#define QUICKTIME_PLAYING_ROUTINES(X) \
  X(InitializeQTML) X(TerminateQTML) X(Gestalt) X(EnterMovies) X(ExitMovies) X(GetPort) X(SetPort) \
  X(GetGWorld) X(SetGWorld) X(CreatePortAssociation) X(DestroyPortAssociation) X(NewMovie) X(DisposeMovie) \
  X(NewMovieController) X(DisposeMovieController) X(CloseComponent) X(MCSetActionFilterWithRefCon) \
  X(OpenMovieFile) X(NewMovieFromFile) X(CloseMovieFile) X(GetMovieBox) X(MCDoAction) \
  X(MCPositionController) X(SetMovieActive) X(MCActivate) X(MCSetVisible) X(MCSetControllerBoundsRect) \
  X(MCDraw) X(UpdateMovie) X(GetMoviePict) X(GetMovieTime) X(DrawPicture) X(KillPicture) \
  X(MCGetControllerInfo) X(PrerollMovie) X(GetMoviePreferredRate) X(MoviesTask) X(MCIdle) \
  X(MCIsPlayerEvent) X(NativeEventToMacEvent) X(GetMovieTimeBase) X(GetMovieTimeScale) X(GetMovieDuration) \
  X(GetMovieTrackCount) X(GetMovieIndTrack) X(GetTrackEnabled) X(SetTrackEnabled) X(GetTrackMedia) \
  X(GetMediaHandlerDescription) X(NewGWorldFromHBITMAP) X(DisposeGWorld) X(FSMakeFSSpec)
// Editing movies, tracks and media; atom containers; QuickTime's memory; image worlds, drawing
// and compression.
#define QUICKTIME_BUILDING_ROUTINES(X) \
  X(CreateMovieFile) X(AddMovieResource) X(FlattenMovie) X(GetMoviesError) X(NewMovieTrack) \
  X(NewTrackMedia) X(BeginMediaEdits) X(EndMediaEdits) X(InsertMediaIntoTrack) X(SetMovieSelection) \
  X(AddMovieSelection) X(InsertMovieSegment) X(QTNewAtomContainer) X(QTRemoveChildren) \
  X(QTDisposeAtomContainer) X(QTFindChildByIndex) X(QTFindChildByID) X(QTSetAtomData) X(QTInsertChild) \
  X(QTInsertChildren) X(AddMediaSample) X(SetIdentityMatrix) X(NewHandleClear) X(DisposeHandle) \
  X(GetHandleSize) X(PtrToHand) X(HandAndHand) X(PtrAndHand) X(MemError) X(NewPtr) X(DisposePtr) \
  X(QTNewGWorld) X(GetGWorldPixMap) X(LockPixels) X(ClipRect) X(PaintRect) X(RGBForeColor) X(RGBBackColor) \
  X(SetStdCProcs) X(SetPortGrafProcs) X(StdBits) X(CompressSequenceBegin) \
  X(GetCSequenceMaxCompressionSize) X(CompressSequenceFrame) X(CDSequenceEnd)
#define QUICKTIME_ROUTINES(X) QUICKTIME_PLAYING_ROUTINES(X) QUICKTIME_BUILDING_ROUTINES(X)

// Loads QuickTime's library ("QuickTime.qts") and resolves every routine; true when all of them
// are there. Without one of them the library is let go again. The movie module loads it at
// start-up when the settings ask for QuickTime, and to answer quicktime-version.
bool LoadQuickTimeLibrary();
// Lets the library go; its routines are then null.
void FreeQuickTimeLibrary();
// The routines of the loaded library; every one null when it is not loaded.
extern QuickTimeRoutines QuickTime;
