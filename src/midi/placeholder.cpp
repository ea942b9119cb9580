// Placeholder so that the midi library has a source until its operations land.
namespace midi {}
