void U()
{
}
{
}
