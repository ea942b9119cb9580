// Placeholder so that the shell library has a source until its operations land.
namespace shell {}
