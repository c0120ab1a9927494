/*
 * Plays a slideshow from a script file or from a list of bookmarked paths, showing one slide per
 * pass of Loop until a stop is requested. Begin resets the per-show state and refuses to start
 * when a show is active or the host is busy. The start methods then load the content,
 * PrepareWindow builds the screen buffer and the effects, Loop runs, and End releases the marker,
 * media, text pane and window. Each pass advances to the next slide, resolves its file (searching
 * moved folders through FindSlideFile), dispatches by extension to sound, media, text or picture
 * display, and then waits. The input handlers only set stopRequested_ or skipWait_, which the
 * waiting loops check between host pumps; failures leave stopDetail_ for End to report.
 */
#include "slideshow/SlideshowPlayer.h"

#include "common/ExtensionList.h"
#include "image/CodecRegistry.h"
#include "image/JpegImage.h"
#include "slideshow/EffectDraw.h"
#include "slideshow/SlideSearch.h"
#include "slideshow/TextSlide.h"
#include "viewer/PathParts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

// Each list is a run of upper-case extensions, each starting with a dot.
constexpr std::string_view MediaExtensions =
    ".AVI.MPG.M1V.MPE.MPEG.MPV.QT.MOV.M2V.RM.WMV.DAT.ASF.WAV.MP2.MP3.MPA.AIF.AIFF.AIFX.MID.RMI.AU."
    "SND.RA.WMA.MP4.M4V.M4A.MKV.WEBM.OGG.OGV.OGA.OPUS.FLAC";
// WAV, MID and RMI are also in MediaExtensions, so ShowFile must test this list first for them to
// play as background sound.
constexpr std::string_view BackgroundSoundExtensions = ".RMI.WAV.MID";
constexpr std::string_view TextSlideExtensions = ".RTF.TXT";
constexpr std::string_view MetafileExtensions = ".WMF.EMF";
// The window colour settles before a changed background is painted.
constexpr int64_t BackgroundSettleMs = 333;
// The interval at which PlayMedia checks whether media is still playing.
constexpr int64_t MediaPollMs = 333;
// Wait raises a wait below 1 ms to this value.
constexpr int64_t ShortestWaitMs = 50;

// The whole file, or nullopt when it cannot be read or is larger than limit.
std::optional<std::string> ReadWholeFile(const std::string& path, int64_t limit) {
    struct stat st {};
    // The size is taken from stat before reading, so a file that is not regular or is over the
    // limit is never opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(size_t(st.st_size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Trims the text to the bytes actually read, in case the file shrank after stat.
    text.resize(size_t(in.gcount()));
    return text;
}

// Builds the detail shown in End's missing-file warning. For example, number 3 and count 10 give
// "Slide 3 of 10", followed by a folder line and a file name line.
std::string SlideDetail(int number, int count, const std::string& folder, const std::string& name) {
    return "\nSlide " + std::to_string(number) + " of " + std::to_string(count) + "\n" +
           "Folder: " + folder + "\n" + "Filename: " + name;
}

} // namespace

// The script that plays: its text, where decoding stands, and its folders as
// they are found.
struct TSlideshowPlayer::Script {
    std::string path;
    std::string folder; // of the script file, with "/"
    std::string text;
    SsqHeader header;
    std::vector<std::string> folders; // local folders, replaced when files are found elsewhere
    // The offset in text of the slide to decode; it is -1 until LoadScript sets it to first.
    int64_t cursor = -1;
    // The offset of the first slide as found by FindFirstSsqSlide; it is negative when there is
    // none, and the script is then rejected.
    int64_t first = -1;
    int count = 0;
    // The slide number the show begins at; LoadScript keeps it within 1..count.
    int start = 1;
    int number = 0; // slide shown, 0 before the first
};

TSlideshowPlayer::TSlideshowPlayer(ShowServices services, ShowOptions options)
    : services_(std::move(services)), options_(std::move(options)) {
    // A given seed makes the random effect choices repeatable.
    if (options_.seed) random_.Seed(*options_.seed);
}

TSlideshowPlayer::~TSlideshowPlayer() {
    // A show never leaves its marker behind, whatever ended it.
    if (markerOwned_) services_.marker.Delete();
}

// Shows the bounding box of all non-empty parts in one ShowFrame call. For example, {0,0,10,10}
// and {20,5,30,15} give {0,0,30,15}; when no part is non-empty, the box stays zero-sized.
void ShowHost::ShowFrameParts(const TDibGraphic& screen, const std::vector<TImageRect>& parts) {
    TImageRect box{};
    for (const TImageRect& r : parts) {
        if (r.right <= r.left || r.bottom <= r.top) continue;
        // The box starts empty, so the first non-empty part replaces it instead of being merged
        // with the zero origin.
        if (box.right <= box.left) {
            box = r;
            continue;
        }
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
    }
    ShowFrame(screen, box);
}

// ------------------------------------------------------------------- starting

bool TSlideshowPlayer::Begin() {
    // Only an idle player starts. A start while a show runs, or while the host is busy, returns
    // false, and the calling start method returns at once.
    if (state_ != ShowState::Idle || services_.host.Busy()) return false;
    state_ = ShowState::Starting;
    stopRequested_ = false;
    skipWait_ = false;
    displayChanged_ = false;
    stopDetail_.clear();
    stopReason_.clear();
    slidesShown_ = 0;
    nestedSinceShown_ = 0;
    lastShown_.clear();
    // A marker that already exists only brings a warning; the show still starts.
    if (services_.marker.Exists()) services_.prompts.Warning(AlreadyRunningText);
    services_.media.StopCd();
    return true;
}

void TSlideshowPlayer::StartScriptShow(const std::string& path) {
    if (!Begin()) return;
    services_.host.Moment(ShowMoment::ShowStarted);
    mode_ = ShowMode::Script;
    try {
        services_.marker.Create();
        markerOwned_ = true;
    } catch (const std::exception&) {
        // A show without its marker still plays; the screen saver may then
        // start a second one, which is all the marker prevents.
    }
    // A failed load has already shown its message; End still runs to delete the marker.
    if (!LoadScript(path, false)) {
        End();
        return;
    }
    PrepareWindow();
    Loop();
    End();
}

void TSlideshowPlayer::StartListShow(const std::vector<std::string>& bookmarks, int shownIndex) {
    if (!Begin()) return;
    mode_ = ShowMode::List;
    bookmarks_ = bookmarks;
    // Fewer than two bookmarks is not a show; the user may open the help on multiple selection
    // instead.
    if (bookmarks_.size() < 2) {
        if (services_.prompts.Ask(MessageKind::Information, TooFewSlidesText,
                                  {Button::Yes, Button::No}) == Button::Yes)
            services_.host.ShowHelp(MultipleSelectionHelp);
        End();
        return;
    }
    // The show starts after the bookmark shown, or with the first when that is shown.
    // ListSlide steps on before it shows: n - 1 makes the first slide 0.
    const int n = int(bookmarks_.size());
    // Example: with n = 5, shownIndex 2 first shows bookmark 3, and shownIndex 0 gives 4, which
    // ListSlide wraps to 0.
    listIndex_ = shownIndex > 0 && shownIndex < n ? shownIndex : n - 1;
    PrepareWindow();
    Loop();
    End();
}

// Reads and checks the script, and replaces script_ only on success, so a failed load leaves the
// running script in place.
bool TSlideshowPlayer::LoadScript(const std::string& path, bool nested) {
    auto script = std::make_unique<Script>();
    script->path = path;
    script->folder = FolderOf(path);
    bool good = false;
    // Unreadable files and files over MaxScriptBytes count as bad scripts, as do a missing first
    // slide and an invalid directory.
    if (auto text = ReadWholeFile(path, MaxScriptBytes)) {
        script->text = std::move(*text);
        script->first = FindFirstSsqSlide(script->text);
        if (script->first >= 0) {
            script->header = DecodeSsqHeader(script->text);
            good = script->header.directoryValid;
        }
    }
    if (!good) {
        services_.prompts.Error(BadScriptText);
        return false;
    }
    script->count = script->header.count;
    if (script->count < 2) {
        if (services_.prompts.Ask(MessageKind::Information, TooFewSlidesText,
                                  {Button::Yes, Button::No}) == Button::Yes)
            services_.host.ShowHelp(MultipleSelectionHelp);
        return false;
    }
    // Each directory entry becomes a local folder, indexed by a slide's folder number.
    for (const std::string& entry : script->header.directory)
        script->folders.push_back(MapSsqFolder(entry));
    // A nested script plays from its first slide; the first script from RUN.
    script->start = nested ? 1 : script->header.run;
    // A RUN value outside 1..count falls back to slide 1.
    if (script->start < 1 || script->start > script->count) script->start = 1;
    script->cursor = script->first;
    script_ = std::move(script);
    return true;
}

void TSlideshowPlayer::PrepareWindow() {
    const bool full = options_.alwaysFullScreen || options_.startedForScript;
    background_ = options_.viewerBackground;
    services_.host.EnterShow(full, background_);
    windowPrepared_ = true;
    // The effect selection is read from the store only when one is given.
    if (services_.store) effects_.ReadSelection(*services_.store);
    const ViewSize client = services_.host.ClientSize();
    showEffects_ = std::make_unique<TShowEffects>(effects_, random_, client.Width,
                                                  std::clamp(options_.effectSpeed, 0, 3));
    // Freeing the image makes EnsureScreen allocate a new buffer at the current client size,
    // filled with the new background.
    screen_.FreeImage();
    EnsureScreen();
    FillRect24(screen_, {0, 0, screen_.Width(), screen_.Height()}, background_);
    state_ = ShowState::Running;
}

// --------------------------------------------------------------------- running

void TSlideshowPlayer::Loop() {
    while (!stopRequested_) {
        // A text pane left by the previous slide is hidden before the next slide is chosen.
        if (textShown_) {
            services_.host.HideTextPane();
            textShown_ = false;
        }
        const Step step = mode_ == ShowMode::Script ? ScriptSlide() : ListSlide();
        if (step == Step::Stop) break;
        // A pump with a zero time bound between slides lets the host handle pending input.
        services_.host.Pump(0);
    }
}

TSlideshowPlayer::Step TSlideshowPlayer::ScriptSlide() {
    Script& s = *script_;
    EnsureScreen();
    // Advance: the start slide first, then on, and after the last the first.
    if (s.number == 0) {
        s.number = s.start;
        // A seek is needed only when the show starts at a slide later than the first.
        s.cursor = s.start == 1 ? s.first : SeekSsqSlide(s.text, s.first, s.start);
    } else {
        s.number = s.number >= s.count ? 1 : s.number + 1;
        // Wrapping to slide 1 resets the cursor to the first slide; any other number uses the
        // cursor as it stands.
        if (s.number == 1) s.cursor = s.first;
    }
    DecodedSlide slide;
    // A negative cursor decodes nothing; slide keeps its defaults, and the cursor is moved to the
    // end of the text.
    if (s.cursor >= 0)
        slide = DecodeSsqSlide(s.text, s.cursor, s.number);
    else
        s.cursor = int64_t(s.text.size());

    // A folder index outside the directory leaves folder empty and forces the search below.
    const bool validFolder = slide.folder >= 0 && size_t(slide.folder) < s.folders.size();
    const std::string folder = validFolder ? s.folders[size_t(slide.folder)] : std::string();
    if (!slide.found || !slide.hasFile)
        return Fail(SlideDetail(s.number, s.count, folder, slide.fileName));

    const std::string caption =
        "Slide " + std::to_string(s.number) + " of " + std::to_string(s.count) + " " + "\n" + " ";
    // For a CD slide, legacyEffect holds the track number, and tracks below 1 are played as track
    // 1.
    if (slide.cd) {
        services_.host.SetCaption(caption + "CD Track " + std::to_string(slide.legacyEffect));
        if (cdPlaying_) services_.media.StopCd();
        if (!services_.media.CdAvailable() ||
            !services_.media.PlayCdTrack(std::max(1, slide.legacyEffect)))
            return DeviceFailure(CdUnavailableText);
        cdPlaying_ = true;
        MarkShown(s.number);
        Wait(slide.waitMs);
        return Step::Next;
    }

    std::string path = folder + slide.fileName;
    // The search runs when the folder is unknown or the file is not in it; services_.volumeRoots,
    // when set, is used instead of reading the mounts table.
    if (!validFolder || !IsRegularFile(path)) {
        const std::vector<std::string> roots =
            services_.volumeRoots.empty() ? MountedVolumeRoots() : services_.volumeRoots;
        // With neither a valid folder nor a file name, there is nothing to search for.
        auto found = validFolder || !slide.fileName.empty() ? FindSlideFile(path, s.folder, roots)
                                                            : std::nullopt;
        if (!found) return Fail(SlideDetail(s.number, s.count, folder, slide.fileName));
        path = *found;
        // Later slides of that folder are found there at once.
        if (validFolder) s.folders[size_t(slide.folder)] = FolderOf(path);
    }

    // nestedSinceShown_ counts scripts loaded with no slide shown in between. Once it passes
    // MaxNestedScripts the show stops, so scripts that name each other cannot loop forever.
    if (UpperCase(ExtractFileExt(path)) == ".SSQ") {
        if (++nestedSinceShown_ > MaxNestedScripts) {
            services_.prompts.Error(BadScriptText);
            return Step::Stop;
        }
        // The nested script replaces the running one for the rest of the show.
        if (!LoadScript(path, true)) return Step::Stop;
        // Loop then calls ScriptSlide on the new script, whose number is 0, so it starts at its
        // slide 1.
        return Step::Next;
    }

    // A slide colour changes the background for every slide except text slides. The pause lets the
    // window colour settle, and a stop during it ends the slide.
    if (!InExtensionList(path, TextSlideExtensions) && slide.colour) {
        const uint32_t colour = ColorRefToColor(*slide.colour);
        if (colour != background_) {
            background_ = colour;
            Sleep(BackgroundSettleMs);
            if (stopRequested_) return Step::Stop;
        }
    }
    services_.host.SetCaption(caption + slide.fileName);
    return ShowFile(path, &slide, s.number, s.count, FolderOf(path), FileNameOf(path));
}

TSlideshowPlayer::Step TSlideshowPlayer::ListSlide() {
    EnsureScreen();
    const int count = int(bookmarks_.size());
    // Steps on before showing and wraps to 0 after the last bookmark.
    listIndex_ = listIndex_ + 1 >= count ? 0 : listIndex_ + 1;
    const std::string& path = bookmarks_[size_t(listIndex_)];
    // A missing bookmark ends the show with its detail; list paths are not searched like script
    // files.
    if (!IsRegularFile(path))
        return Fail(SlideDetail(listIndex_ + 1, count, FolderOf(path), FileNameOf(path)));
    services_.host.SetCaption("Slide " + std::to_string(listIndex_ + 1) + " of " +
                              std::to_string(count) + " " + "\n" + " " + path);
    lastShown_ = path;
    return ShowFile(path, nullptr, listIndex_ + 1, count, FolderOf(path), FileNameOf(path));
}

TSlideshowPlayer::Step TSlideshowPlayer::ShowFile(const std::string& path,
                                                  const DecodedSlide* slide, int number, int count,
                                                  const std::string& folder,
                                                  const std::string& name) {
    const bool script = slide != nullptr;
    // Background sounds are handled only in script shows outside jukebox mode; otherwise these
    // extensions fall through to PlayMedia.
    if (script && !options_.jukebox && InExtensionList(path, BackgroundSoundExtensions)) {
        Sleep(BackgroundSettleMs);
        // The previous sound is stopped first, so that only one background sound plays at a time.
        if (soundPlaying_) services_.media.StopSound();
        soundPlaying_ = false;
        if (!services_.media.PlaySound(path)) return DeviceFailure(AudioUnavailableText);
        soundPlaying_ = true;
        MarkShown(number);
        Wait(slide->waitMs);
        return Step::Next;
    }
    Step step = Step::Next;
    // An exception thrown while showing becomes a stop, with its message as the reason.
    try {
        if (InExtensionList(path, MediaExtensions)) {
            step = PlayMedia(path, slide);
        } else if (script && InExtensionList(path, TextSlideExtensions)) {
            step = ShowText(path, *slide);
        } else if (InExtensionList(path, MetafileExtensions)) {
            stopReason_ = "Windows metafiles are not supported.";
            step = Step::Stop;
        } else {
            step = ShowPicture(path, slide);
        }
    } catch (const std::exception& e) {
        stopReason_ = e.what();
        step = Step::Stop;
    }
    // A stop that no user or display request caused is a failure. The slide detail comes first,
    // and the reason, when there is one, follows on its own line.
    if (step == Step::Stop && !stopRequested_) {
        const std::string reason = stopReason_;
        Fail(SlideDetail(number, count, folder, name));
        if (!reason.empty()) stopDetail_ += "\n" + reason;
        return Step::Stop;
    }
    // A requested stop ends quietly and does not mark the slide as shown.
    if (step == Step::Stop) return Step::Stop;
    MarkShown(number);
    // List shows use the option wait for every slide.
    Wait(script ? slide->waitMs : options_.slideWaitMs);
    return Step::Next;
}

TSlideshowPlayer::Step TSlideshowPlayer::ShowPicture(const std::string& path,
                                                     const DecodedSlide* slide) {
    const TImageCodec* codec = FindCodec(path);
    if (!codec || !codec->CanRead()) {
        stopReason_ = "The file type is not supported.";
        return Step::Stop;
    }
    const TImageFileInfo info = ReadImageFileInfo(path);
    // The size is checked from the file header before decoding; the int64_t product keeps sizes
    // such as 50000 x 50000 from overflowing int.
    if (info.width <= 0 || info.height <= 0 || int64_t(info.width) * info.height > MaxSlidePixels) {
        stopReason_ = "The picture is too large to show (" + std::to_string(info.width) + "x" +
                      std::to_string(info.height) + ").";
        return Step::Stop;
    }
    const ViewSize client{screen_.Width(), screen_.Height()};
    SlideLook look = LookOf(slide);
    const SlidePlan plan = PlanSlideImage({info.width, info.height}, look, client);

    std::unique_ptr<TDibGraphic> decoded;
    // JPEG files are decoded at a scale chosen from the plan, so a large photo need not be decoded
    // in full.
    if (IsJpegName(path)) {
        TJpegImage jpeg;
        jpeg.SetScale(SlideJpegScale({info.width, info.height}, plan));
        decoded = std::make_unique<TDibGraphic>();
        jpeg.DecodeFile(path, *decoded);
    } else {
        decoded = LoadImageFile(path);
    }
    if (!decoded || decoded->Empty()) {
        stopReason_ = "The picture could not be read.";
        return Step::Stop;
    }
    auto image = BuildSlideImage(std::move(decoded), plan, look, client);

    // Clear the screen to the background, then bring the picture in. The
    // clear goes to the display with the transition's first frame: painting
    // it alone would cost a frame of the display before the transition.
    const TImageRect whole{0, 0, screen_.Width(), screen_.Height()};
    FillRect24(screen_, whole, background_);
    bool clearShown = false;
    // showClear paints the cleared screen once, for the paths that end without drawing any effect
    // frame.
    auto showClear = [&] {
        if (!clearShown) services_.host.ShowFrame(screen_, whole);
        clearShown = true;
    };
    const TImageRect target = PlaceSlide({image->Width(), image->Height()}, look, client);
    const EffectCall call = slide ? showEffects_->ScriptSlide(slide->effect, slide->legacyEffect,
                                                              image->Width(), image->Height())
                                  : showEffects_->ListSlide(image->Width(), image->Height());
    // The effect starts from what is on the screen under the target, which after the fill is the
    // background.
    auto from = CropFrom24(screen_, target);
    // The part of the picture that is on the screen (it may start left of or above it).
    const TImageRect visible{std::max(0, target.left), std::max(0, target.top),
                             std::min(client.Width, target.right),
                             std::min(client.Height, target.bottom)};
    // from is empty when the target lies wholly off the screen; the cleared screen is shown, and
    // the slide still counts as shown.
    if (from->Empty()) {
        showClear();
        return Step::Next;
    }
    std::unique_ptr<TDibGraphic> shownPart;
    const TDibGraphic* picture = image.get();
    // When part of the picture falls off the screen, only its visible part is given to the effect.
    if (visible.Width() != image->Width() || visible.Height() != image->Height()) {
        shownPart = CropFrom24(*image, {visible.left - target.left, visible.top - target.top,
                                        visible.right - target.left, visible.bottom - target.top});
        picture = shownPart.get();
    }
    // Steps go at the pace the effect asks for, counted from the first frame
    // (drawing and painting a step is part of its delay), and at most as
    // fast as the display shows frames.
    TEffectOptions fx;
    const TEffectTiming timing = EffectTiming(call, services_.host.FrameMs());
    fx.steps = timing.steps;
    int64_t firstFrame = -1;
    std::vector<TImageRect> parts;
    const bool drawn = DrawEffectParts(
        *from, *picture, call,
        [&](const TDibGraphic& frame, const std::vector<TImageRect>& changed) {
            parts.clear();
            // The first frame also carries the whole-screen clear, so the clear and the first step
            // reach the display together.
            if (!clearShown) parts.push_back(whole);
            clearShown = true;
            for (const TImageRect& r : changed) {
                // Changed rectangles are in picture coordinates, so they are offset by the visible
                // origin onto the screen.
                CopyPartInto24(frame, r, screen_, visible.left, visible.top);
                parts.push_back({r.left + visible.left, r.top + visible.top, r.right + visible.left,
                                 r.bottom + visible.top});
            }
            // Step timing counts from the moment the first frame is shown.
            if (firstFrame < 0) firstFrame = services_.host.NowMs();
            services_.host.ShowFrameParts(screen_, parts);
            services_.host.Moment(ShowMoment::TransitionFrame);
        },
        [&](int step, int steps, int) {
            if (stopRequested_) return 1;
            // Sleeps until firstFrame + durationMs * step / (steps - 1). For example, 1000 ms over
            // 11 steps places step 5 at 500 ms after the first frame. When drawing runs late, the
            // span is negative and Sleep returns at once; 1 is returned when a stop is requested.
            if (timing.durationMs > 0 && steps > 1)
                Sleep(firstFrame + std::llround(timing.durationMs * step / (steps - 1)) -
                      services_.host.NowMs());
            return stopRequested_ ? 1 : 0;
        },
        random_, fx);
    if (!drawn) {
        showClear();
        stopReason_ = "The picture could not be drawn.";
        return Step::Stop;
    }
    services_.host.Moment(ShowMoment::TransitionEnded);
    // A script caption is drawn after the transition, over the finished picture.
    if (slide && !slide->caption.empty()) DrawCaption(slide->caption);
    return Step::Next;
}

TSlideshowPlayer::Step TSlideshowPlayer::PlayMedia(const std::string& path,
                                                   const DecodedSlide* slide) {
    // An empty result means the file could not be opened; the player's own error text, if any, is
    // added to the reason.
    const auto size = services_.media.Open(path);
    if (!size) {
        const std::string why = services_.media.LastError();
        stopReason_ = "The media file could not be played." + (why.empty() ? "" : "\n" + why);
        return Step::Stop;
    }
    const bool video = size->IsVideo();
    platform::MediaRect rect{};
    // Audio keeps an empty rectangle.
    if (video)
        rect = PlaceVideo({size->width, size->height}, LookOf(slide), services_.host.ClientSize(),
                          options_.autoSizeVideo);
    services_.media.Play(rect);
    if (video || options_.jukebox) {
        // The show waits for the end of a video, and of any media in a jukebox.
        skipWait_ = false;
        // A right click (skipWait_) or a stop ends the wait early; playback is checked every
        // MediaPollMs.
        while (!stopRequested_ && !skipWait_ && services_.media.IsPlaying())
            Sleep(MediaPollMs);
        services_.media.Stop();
        // The last frame comes back where the video was.
        services_.host.ShowFrame(screen_, {0, 0, screen_.Width(), screen_.Height()});
    }
    return Step::Next;
}

TSlideshowPlayer::Step TSlideshowPlayer::ShowText(const std::string& path,
                                                  const DecodedSlide& slide) {
    TextPane pane;
    pane.path = path;
    pane.background = background_;
    pane.rect =
        PlaceTextPane(LookOf(&slide), {screen_.Width(), screen_.Height()}, options_.textPosition);
    // A readText service, when one is given, supplies the text in place of ReadTextSlide.
    if (services_.readText) {
        pane.text = services_.readText(path);
    } else {
        // Each paragraph on a line of its own.
        for (const std::string& paragraph : ReadTextSlide(path).paragraphs)
            pane.text += (pane.text.empty() ? "" : "\n") + paragraph;
    }
    services_.host.ShowTextPane(pane);
    // textShown_ makes Loop or End hide the pane later.
    textShown_ = true;
    return Step::Next;
}

TSlideshowPlayer::Step TSlideshowPlayer::Fail(const std::string& detail) {
    // Only records the detail for End's missing-file warning and stops the show; it shows nothing
    // itself.
    stopDetail_ = detail;
    stopRequested_ = true;
    return Step::Stop;
}

TSlideshowPlayer::Step TSlideshowPlayer::DeviceFailure(const char* text) {
    // Shows the error at once and leaves stopDetail_ unset, so End shows no missing-file warning
    // for it.
    services_.prompts.Error(text);
    stopRequested_ = true;
    return Step::Stop;
}

void TSlideshowPlayer::MarkShown(int number) {
    ++slidesShown_;
    // A shown slide proves progress, so the count of nested scripts starts again.
    nestedSinceShown_ = 0;
    services_.host.SlideShown(screen_, number);
}

SlideLook TSlideshowPlayer::LookOf(const DecodedSlide* slide) const {
    SlideLook look;
    look.aspect = options_.aspect;
    look.background = background_;
    // List slides take only aspect, background and the list gamma; script slides also take zoom,
    // gamma, rotation, position and panel size from the slide.
    if (!slide) {
        look.script = false;
        look.gamma = options_.listGamma;
        return look;
    }
    look.zoom = slide->zoom;
    look.gamma = slide->gamma;
    look.rotation = slide->rotation;
    look.posX = slide->posX;
    look.posY = slide->posY;
    look.panelW = slide->panelW;
    look.panelH = slide->panelH;
    return look;
}

// ----------------------------------------------------------------- the screen

void TSlideshowPlayer::EnsureScreen() {
    ViewSize client = services_.host.ClientSize();
    // Sizes below 1 are raised to 1 so the buffer is never empty. The buffer is rebuilt only when
    // the size changes, and it is then filled with the current background.
    client = {std::max(1, client.Width), std::max(1, client.Height)};
    if (screen_.Width() == client.Width && screen_.Height() == client.Height) return;
    screen_.NewImage(client.Width, client.Height, ifRGB24);
    FillRect24(screen_, {0, 0, client.Width, client.Height}, background_);
}

void TSlideshowPlayer::ClearScreen(uint32_t colour) {
    FillRect24(screen_, {0, 0, screen_.Width(), screen_.Height()}, colour);
    services_.host.ShowFrame(screen_, {0, 0, screen_.Width(), screen_.Height()});
}

void TSlideshowPlayer::DrawCaption(const std::string& caption) {
    const ViewSize client{screen_.Width(), screen_.Height()};
    const TImageRect band = CaptionBand(client, options_.textPosition);
    // The band takes the window colour even without a drawing service; the caption text is then
    // left out.
    FillRect24(screen_, band, options_.windowColour);
    if (services_.drawing) {
        platform::RasterSurface surface{screen_.Bits(), screen_.Width(), screen_.Height(),
                                        screen_.Stride()};
        auto canvas = services_.drawing->OpenCanvas(surface);
        platform::TextOptions text;
        text.align = platform::TextAlign::Center;
        text.verticalCenter = true;
        text.ellipsis = true;
        text.font.pixelHeight = 15;
        const uint32_t c = options_.captionTextColour;
        // The colour is read as 0xRRGGBB; for example, 0x336699 gives red 0x33, green 0x66 and
        // blue 0x99.
        text.color = {uint8_t((c >> 16) & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t(c & 0xFF)};
        canvas->DrawText({band.left, band.top, band.right, band.bottom}, caption, text);
    }
    services_.host.ShowFrame(screen_, band);
}

// ------------------------------------------------------------------- waiting

void TSlideshowPlayer::Wait(int64_t ms) {
    // Clearing skipWait_ first means a right click from before cannot skip this wait; unlike
    // Sleep, a right click ends the wait early, and WaitEnded is reported.
    skipWait_ = false;
    // A zero or negative wait becomes ShortestWaitMs.
    if (ms < 1) ms = ShortestWaitMs;
    const int64_t end = services_.host.NowMs() + ms;
    while (!stopRequested_ && !skipWait_) {
        const int64_t left = end - services_.host.NowMs();
        if (left <= 0) break;
        // Input handled during the pump may set stopRequested_ or skipWait_, which the loop checks
        // next.
        services_.host.Pump(left);
    }
    services_.host.Moment(ShowMoment::WaitEnded);
}

void TSlideshowPlayer::Sleep(int64_t ms) {
    // Only a stop ends the sleep early; skipWait_ is ignored, so a right click cannot shorten
    // settle pauses or transition steps.
    const int64_t end = services_.host.NowMs() + ms;
    while (!stopRequested_) {
        const int64_t left = end - services_.host.NowMs();
        if (left <= 0) break;
        services_.host.Pump(left);
    }
}

// -------------------------------------------------------------------- input

void TSlideshowPlayer::KeyEscape() {
    // Works in any state but Idle, including Starting, and stops media at once.
    if (state_ == ShowState::Idle) return;
    stopRequested_ = true;
    services_.media.Stop();
}

void TSlideshowPlayer::MouseReleased(ShowMouseButton button) {
    if (state_ != ShowState::Running) return;
    // The right button skips the current wait; any other button stops the show.
    if (button == ShowMouseButton::Right)
        skipWait_ = true;
    else
        stopRequested_ = true;
}

void TSlideshowPlayer::DisplayChanged() {
    if (state_ != ShowState::Running) return;
    // A display change stops the show, and End then warns about it.
    displayChanged_ = true;
    stopRequested_ = true;
}

// -------------------------------------------------------------------- ending

void TSlideshowPlayer::End() {
    state_ = ShowState::Ending;
    // End also runs for shows that failed before PrepareWindow; played ensures that LeaveShow and
    // the warnings happen only after the window was entered.
    const bool played = windowPrepared_;
    script_.reset();
    bookmarks_.clear();
    if (markerOwned_) {
        services_.marker.Delete();
        markerOwned_ = false;
    }
    // Only script shows start a CD track or a background sound.
    if (mode_ == ShowMode::Script) {
        if (cdPlaying_) services_.media.StopCd();
        if (soundPlaying_) services_.media.StopSound();
    }
    cdPlaying_ = soundPlaying_ = false;
    services_.media.Stop();
    if (textShown_) {
        services_.host.HideTextPane();
        textShown_ = false;
    }
    showEffects_.reset();
    if (played) {
        services_.host.LeaveShow();
        windowPrepared_ = false;
        if (displayChanged_) services_.prompts.Warning(DisplayChangedText);
        // A recorded failure is reported in place of AfterShow.
        if (!stopDetail_.empty())
            services_.prompts.Warning(MissingFileText + stopDetail_);
        else
            services_.host.AfterShow(mode_, lastShown_);
    }
    state_ = ShowState::Idle;
    // A program started just to play a script closes once the script show ends.
    if (options_.startedForScript && mode_ == ShowMode::Script) services_.host.CloseProgram();
}

} // namespace lumora
