/*
 * Tests AudioCaptureError's wording in English, Brazilian Portuguese and Spanish for each error
 * case, and checks that description() chooses the language from the locale environment each time
 * it is called. In the other languages, recordingFailed puts a translated prefix before its detail
 * text. In English, the detail stands alone.
 */
#include "media/capture/AudioCaptureError.h"

#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(AudioCaptureError, SentencesInEachLanguage) {
    const auto failed = AudioCaptureError::recordingFailed("Missing active session.");
    const struct {
        AudioCaptureError error;
        const char* english;
        const char* portuguese;
        const char* spanish;
    } cases[] = {
        {failed, "Missing active session.", "Falha na gravação. Missing active session.",
         "Falló la grabación. Missing active session."},
        {AudioCaptureError::alreadyRecording(), "A recording is already active.",
         "Uma gravação já está ativa.", "Ya hay una grabación activa."},
        {AudioCaptureError::notRecording(), "No recording is active.", "Nenhuma gravação está ativa.",
         "No hay ninguna grabación activa."},
        {AudioCaptureError::missingDisplay(), "No sound output was available for system audio capture.",
         "Nenhuma saída de som estava disponível para captura do áudio do sistema.",
         "No había ninguna salida de sonido disponible para capturar el audio del sistema."},
        {AudioCaptureError::ffmpegMissing(),
         "ffmpeg was not found. Install it with your package manager to normalize captured audio.",
         "ffmpeg não foi encontrado. Instale com o gerenciador de pacotes para normalizar o áudio capturado.",
         "No se encontró ffmpeg. Instálalo con el gestor de paquetes para normalizar el audio capturado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(c.error.localizedDescription(AppLanguage::english), c.english);
        EXPECT_EQ(c.error.localizedDescription(AppLanguage::portugueseBrazil), c.portuguese);
        EXPECT_EQ(c.error.localizedDescription(AppLanguage::spanish), c.spanish);
    }
}

TEST(AudioCaptureError, DescriptionFollowsTheSessionLanguageAtEachCall) {
    const auto error = AudioCaptureError::recordingFailed("Missing active session.");
    // LC_ALL and LC_MESSAGES are cleared and LANG is set to the C locale, so that only LANGUAGE
    // varies between the blocks below. Each block sets LANGUAGE inside its own scope.
    test::ScopedEnvironmentVariable lcAll("LC_ALL", std::nullopt);
    test::ScopedEnvironmentVariable messages("LC_MESSAGES", std::nullopt);
    test::ScopedEnvironmentVariable lang("LANG", "C.UTF-8");
    {
        test::ScopedEnvironmentVariable language("LANGUAGE", "pt_BR.UTF-8");
        EXPECT_EQ(error.description(), "Falha na gravação. Missing active session.");
    }
    {
        // A colon-separated list is read in order. The first entry has no translation here, so the
        // second entry, Spanish, is used.
        test::ScopedEnvironmentVariable language("LANGUAGE", "fr:es");
        EXPECT_EQ(error.description(), "Falló la grabación. Missing active session.");
    }
    {
        // Portuguese for Portugal is not matched to the Brazilian text, so the English wording
        // comes back.
        test::ScopedEnvironmentVariable language("LANGUAGE", "pt_PT");
        EXPECT_EQ(error.description(), "Missing active session.");
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
