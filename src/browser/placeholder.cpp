// Placeholder so that the browser library has a source until its operations land.
namespace browser {}
