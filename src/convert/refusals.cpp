/*
 * Ends a refused run: console line, explanation, stop; a failed console line skips the other two.
 */
#include "convert/refusals.h"

namespace tridicka {

void Refuse(TextIo& io, std::string_view message, std::initializer_list<DiagnosticPart> explanation, int code,
            Where where) {
  if (!io.Say(message, where)) return;
  io.standard_error().Diagnose(explanation);
  io.Stop(code, where);
}

}  // namespace tridicka
