#include "media/capture/AudioCaptureError.h"

namespace vz {

namespace {

struct Texts {
    const char* recordingFailedPrefix;
    const char* alreadyRecording;
    const char* notRecording;
    const char* missingDisplay;
    const char* ffmpegMissing;
};

const Texts& textsFor(AppLanguage language) {
    static const Texts english{
        "",
        "A recording is already active.",
        "No recording is active.",
        "No sound output was available for system audio capture.",
        "ffmpeg was not found. Install it with your package manager to normalize captured audio.",
    };
    static const Texts portuguese{
        "Falha na gravação. ",
        "Uma gravação já está ativa.",
        "Nenhuma gravação está ativa.",
        "Nenhuma saída de som estava disponível para captura do áudio do sistema.",
        "ffmpeg não foi encontrado. Instale com o gerenciador de pacotes para normalizar o áudio capturado.",
    };
    static const Texts spanish{
        "Falló la grabación. ",
        "Ya hay una grabación activa.",
        "No hay ninguna grabación activa.",
        "No había ninguna salida de sonido disponible para capturar el audio del sistema.",
        "No se encontró ffmpeg. Instálalo con el gestor de paquetes para normalizar el audio capturado.",
    };
    switch (language) {
    case AppLanguage::english:
        break;
    case AppLanguage::portugueseBrazil:
        return portuguese;
    case AppLanguage::spanish:
        return spanish;
    }
    return english;
}

} // namespace

std::string AudioCaptureError::localizedDescription(AppLanguage language) const {
    const Texts& texts = textsFor(language);
    switch (m_case) {
    case Case::recordingFailed:
        return texts.recordingFailedPrefix + m_message;
    case Case::alreadyRecording:
        return texts.alreadyRecording;
    case Case::notRecording:
        return texts.notRecording;
    case Case::missingDisplay:
        return texts.missingDisplay;
    case Case::ffmpegMissing:
        return texts.ffmpegMissing;
    }
    return m_message;
}

std::string AudioCaptureError::description() const {
    return localizedDescription(preferredAppLanguage(systemPreferredLanguages()));
}

} // namespace vz
