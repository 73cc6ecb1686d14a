#include "choices/choices.h"

#include "choices/radioselection.h"

namespace pelliwick {

ConversionMode conversionModeAt(int index) {
    return static_cast<ConversionMode>(selectRadioItem(-1, kConversionModeCount, index).newIndex);
}

GameType gameTypeAt(int index) {
    return static_cast<GameType>(selectRadioItem(-1, kGameTypeCount, index).newIndex);
}

}  // namespace pelliwick
