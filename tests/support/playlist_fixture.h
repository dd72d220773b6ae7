#pragma once

#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/core/clock.h"
#include "support/audio_fixtures.h"
#include "support/fake_deck.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace raravu_rarive {

// A playlist of files the fake decks can play, on a manual clock: the player's own tests.
struct PlaylistFixture : ::testing::Test {
    QTemporaryDir dir;
    ManualClock clock{DateTime::from_instant_us(1'700'000'000'000'000LL, QTimeZone::utc())};
    PlaylistState state;
    AudioConfig config;
    QStringList rejected;
    FakeDeckFactory decks;
    std::unique_ptr<PlaylistController> controller;

    // A file the fake decks can "play"; `wav` makes it a real one-second WAV.
    QString touch(const QString& name, bool wav = false) {
        return test_support::write_audio_fixture(dir.path(), name, wav);
    }

    void build(int rows = 0) {
        for (int i = 0; i < rows; ++i) state.files << touch(QStringLiteral("t%1.mp3").arg(i));
        controller = std::make_unique<PlaylistController>(state, clock, nullptr, &config, &rejected, decks.factory());
    }

    FakeDeck& on_air() { return *static_cast<FakeDeck*>(controller->player); }
    FakeDeck& standby() { return *static_cast<FakeDeck*>(controller->_standby_player); }
    void advance(double seconds) { clock.advance_us(std::int64_t(seconds * 1e6)); }

    // Starts a row and lets its media load with the given duration.
    void start(int row, qint64 duration = 180000) {
        controller->play_index(row);
        on_air().finish_loading(duration);
    }

    // Two rows of 180 s, the first on the air 10 s before its end and the second loaded on the
    // standby deck: the decks of a seam to come.
    std::pair<FakeDeck*, FakeDeck*> near_a_seam(int fade_ms) {
        state = PlaylistState{};
        build(2);
        config.fade_ms = fade_ms;
        start(0, 180000);
        FakeDeck* first = &on_air();
        FakeDeck* next = &standby();
        first->advance(170000);
        controller->_preload_tick();
        next->finish_loading(180000);
        return {first, next};
    }
};

}  // namespace raravu_rarive
