#include "SoundDelegateSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using sound_test::SoundDelegate;

// The delegate, set to play the built-in melody with the test song, freshly selected.
std::unique_ptr<SoundDelegate> playingMelody(std::unique_ptr<SoundDelegate> delegate,
                                             double interval = 0.94) {
    delegate->soundDirector().setSongs({sound_test::testSong(interval)});
    delegate->state().musicPlaylist = {sound_test::builtinTrack(0)};
    delegate->state().currentTrackId = "builtin:0";
    delegate->state().melodyEnabled = true;
    sound_test::moveMelody(delegate->soundDirector(), [](auto& melody) { melody.recentPhraseHistory = {0}; });
    return delegate;
}

// A delegate playing the built-in melody with the test song, freshly selected.
std::unique_ptr<SoundDelegate> melodyDelegate(double interval = 0.94) {
    return playingMelody(std::make_unique<SoundDelegate>(), interval);
}

TEST(Melody, AFreshSongOpensWithPhrasesZeroAndOneThenAvoidsTheLastThree) {
    engine_test::freshDefaults();
    auto delegate = melodyDelegate();
    EXPECT_EQ(delegate->soundDirector().chooseNextPhrase(8).first, 1);
    std::vector<std::int64_t> chosen = {0, 1};
    int restsInARow = 0;
    for (int i = 0; i < 300; ++i) {
        const auto [phrase, rest] = delegate->soundDirector().chooseNextPhrase(8);
        ASSERT_GE(phrase, 0);
        ASSERT_LT(phrase, 8);
        for (std::size_t back = 1; back <= 3 && back <= chosen.size(); ++back) {
            EXPECT_NE(phrase, chosen[chosen.size() - back]) << "pick " << i;
        }
        chosen.push_back(phrase);
        EXPECT_LE(delegate->soundDirector().melodyPosition().recentPhraseHistory.size(), 6u);
        if (rest > 0) {
            EXPECT_GE(rest, 2.6);
            EXPECT_LE(rest, 5.2);
            restsInARow = 0;
        } else {
            ++restsInARow;
            EXPECT_LE(restsInARow, 2) << "a breathing rest follows the third phrase at the latest";
        }
    }
    EXPECT_EQ(chosen[2] == 0 || chosen[2] == 1, false);
    const std::pair<std::int64_t, double> single = delegate->soundDirector().chooseNextPhrase(1);
    EXPECT_EQ(single.first, 0);
    EXPECT_EQ(single.second, 0.0);
}

TEST(Melody, TheSameSeedGivesTheSameSequence) {
    engine_test::freshDefaults();
    auto first = melodyDelegate();
    auto second = melodyDelegate();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(first->soundDirector().chooseNextPhrase(8), second->soundDirector().chooseNextPhrase(8));
        EXPECT_EQ(first->soundDirector().nextMelodyVariation(),
                  second->soundDirector().nextMelodyVariation());
    }
}

TEST(Melody, StepLengthFollowsTheBeatAndTheMelodyPitch) {
    struct Row {
        double pitch, usedPitch;
    };
    engine_test::freshDefaults();
    for (const Row& row : {Row{1.0, 1.0}, Row{2.0, 1.45}, Row{0.5, 0.65}}) {
        auto delegate = melodyDelegate();
        delegate->state().mixerConfig.melodyPitch = row.pitch;
        delegate->soundDirector().melodyTick(); // the first step: 1 beat, no rest
        ASSERT_TRUE(delegate->soundDirector().melodyTimerInterval());
        const double seconds = delegate->soundDirector().melodyTimerInterval()->count() / 1000.0;
        EXPECT_GE(seconds, 0.95 * 0.94 / row.usedPitch - 0.001) << row.pitch;
        EXPECT_LE(seconds, 1.06 * 0.94 / row.usedPitch + 0.001) << row.pitch;
        EXPECT_EQ(delegate->soundDirector().melodyPosition().melodyCursor, 1);
        EXPECT_EQ(delegate->soundDirector().melodyPosition().stepInPhraseCursor, 1);
    }
    auto fast = melodyDelegate(0.05); // a very short beat is held to the shortest step
    fast->soundDirector().melodyTick();
    ASSERT_TRUE(fast->soundDirector().melodyTimerInterval());
    EXPECT_EQ(fast->soundDirector().melodyTimerInterval()->count(), 160);
}

TEST(Melody, NotesStirVisibleStagesUnlessTheMenuIsOpenAndADisallowedTickEndsTheTimer) {
    engine_test::freshDefaults();
    auto delegate = playingMelody(std::make_unique<SoundDelegate>(SoundDelegate::WithTray{}));
    delegate->fakeStages.push_back(std::make_unique<sound_test::SceneOnlyStage>(0));
    delegate->statusMenuWillOpen();
    ASSERT_TRUE(delegate->statusMenuIsOpen());
    delegate->soundDirector().melodyTick();
    EXPECT_FALSE(delegate->fakeStages[0]->stirred());
    EXPECT_GT(sound_test::voicesPeak(delegate->soundDirector().audioSynth()), 0.005); // the note still plays
    delegate->statusMenuDidClose();
    delegate->soundDirector().melodyTick();
    EXPECT_TRUE(delegate->fakeStages[0]->stirred());

    // The phrase's end chooses the next phrase and resets the step cursor.
    delegate->soundDirector().melodyTick();
    delegate->soundDirector().melodyTick(); // the rest
    EXPECT_EQ(delegate->soundDirector().melodyPosition().stepInPhraseCursor, 0);
    EXPECT_EQ(delegate->soundDirector().melodyPosition().currentPhraseIdx, 1);

    delegate->state().soundEnabled = false;
    delegate->soundDirector().melodyTick();
    EXPECT_FALSE(delegate->soundDirector().melodyTimerInterval());
}

TEST(Melody, TheTimerPlaysTheSongOnTheEventLoop) {
    engine_test::freshDefaults();
    auto delegate = melodyDelegate(0.1);
    delegate->restartMelodyIfAllowed();
    ASSERT_TRUE(delegate->soundDirector().melodyTimerInterval());
    ASSERT_TRUE(
        sound_test::pumpUntil([&] { return delegate->soundDirector().melodyPosition().melodyCursor >= 3; },
                              std::chrono::seconds(20)));
}

} // namespace
