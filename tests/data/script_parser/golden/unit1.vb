sub U
end sub
