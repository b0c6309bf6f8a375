function U() {
}
