#pragma once
// Which board is on the other end of a port: what it says of itself at its prompt
// (MM.DEVICE$), else what its USB ids say. Both are only hints about the chip: the CSUB
// made for one board faults or does wrong on another, and a warning beforehand costs less
// than a board that hangs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/board.h"
#include "serial/serial_port.h"

namespace tarnwick {

// The board a text of MM.DEVICE$ names: "Colour Maximite 2" (and "... G2") the CMM2;
// "PicoMite", "PicoMiteVGA", "WebMite", ... the RP2040 PicoMite, and the RP2350 one when
// the text names the RP2350 (" RP2350A", " RP2350B"). nullopt for any other text (an
// older Maximite, a Micromite): no board Tarnwick makes CSUBs for.
std::optional<BoardId> BoardOfDeviceName(std::string_view device);

// The board a device's USB ids name: only a PicoMite's own USB console tells. A USB-serial
// bridge may carry a CMM2's console or a PicoMite's serial one, so it names none.
std::optional<BoardId> BoardOfUsbIds(const SerialDeviceInfo& device);

// What a board printed for PRINT of a number (MMBasic puts a space before a positive
// one): the number's text ("6.03"), or nullopt when the line is no number (an error).
std::optional<std::string> NumberText(std::string_view line);
// The same for a whole number that fits an address (MM.INFO(CALLTABLE)).
std::optional<std::uint32_t> AddressNumber(std::string_view line);

// What the chosen board and the device disagree on, as one line without "warning: ";
// "" when they agree or nothing tells. `device` is MM.DEVICE$ ("" when the board was not
// asked or did not answer: then `usb`, the port's USB device, counts, when known);
// `chosenHow` says where the choice came from ("--board picomite").
std::string BoardMismatch(const Board& chosen, const std::string& chosenHow, const std::string& port,
                          const std::string& device, const SerialDeviceInfo* usb);

}  // namespace tarnwick
