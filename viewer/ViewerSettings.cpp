// Viewer settings records: loading, saving and field layout.
namespace lumora {
}
